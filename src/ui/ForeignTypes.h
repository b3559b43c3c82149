/*
 * Registers eight classes from other subsystems with the QML module under their own names, each
 * through an empty gadget struct carrying QML_FOREIGN. The structs hold no data; the macros alone
 * make the registration. All eight are marked uncreatable, so QML can use instances handed to it
 * but can never construct one. Only the reason text differs: six say the application shares them,
 * two that the interface makes them.
 */
#pragma once

#include "core/controller/AppController.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/LevelMeter.h"
#include "core/indicator/RecordingIndicator.h"
#include "desktop/LoginItem.h"
#include "providers/ProviderSettings.h"
#include "text/TermStore.h"

#include "desktop/ShortcutRecorder.h"
#include "ui/PermissionPoll.h"
#include "ui/settings/AboutPaneModel.h"
#include "ui/settings/SettingsNavigator.h"

#include <QtQml/qqml.h>

// The shared objects of the other subsystems, known to QML by their own names, so the type
// of every property the views bind to is known when the module is compiled.
namespace velnora {

// QML_FOREIGN names the real class and QML_NAMED_ELEMENT gives the name QML sees.
// QML_UNCREATABLE's text is the error reported when QML code tries to instantiate the type.
struct AppControllerForeign {
    Q_GADGET
    QML_FOREIGN(velnora::AppController)
    QML_NAMED_ELEMENT(AppController)
    QML_UNCREATABLE("Shared by the application")
};

struct RecordingIndicatorForeign {
    Q_GADGET
    QML_FOREIGN(velnora::RecordingIndicator)
    QML_NAMED_ELEMENT(RecordingIndicator)
    QML_UNCREATABLE("Shared by the application")
};

struct LoginItemForeign {
    Q_GADGET
    QML_FOREIGN(velnora::LoginItem)
    QML_NAMED_ELEMENT(LoginItem)
    QML_UNCREATABLE("Shared by the application")
};

struct ProviderSettingsForeign {
    Q_GADGET
    QML_FOREIGN(velnora::ProviderSettings)
    QML_NAMED_ELEMENT(ProviderSettings)
    QML_UNCREATABLE("Shared by the application")
};

struct FeedbackSettingsForeign {
    Q_GADGET
    QML_FOREIGN(velnora::FeedbackSettings)
    QML_NAMED_ELEMENT(FeedbackSettings)
    QML_UNCREATABLE("Shared by the application")
};

// Uncreatable like the rest, but its reason text says the interface makes the instances.
struct LevelMeterForeign {
    Q_GADGET
    QML_FOREIGN(velnora::LevelMeter)
    QML_NAMED_ELEMENT(LevelMeter)
    QML_UNCREATABLE("Made by the interface")
};

struct TermStoreForeign {
    Q_GADGET
    QML_FOREIGN(velnora::TermStore)
    QML_NAMED_ELEMENT(TermStore)
    QML_UNCREATABLE("Shared by the application")
};

struct ShortcutRecorderForeign {
    Q_GADGET
    QML_FOREIGN(velnora::ShortcutRecorder)
    QML_NAMED_ELEMENT(ShortcutRecorder)
    QML_UNCREATABLE("Made by the interface")
};

} // namespace velnora
