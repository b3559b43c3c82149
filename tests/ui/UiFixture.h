#pragma once

#include "core/ControllerFixture.h"
#include "core/PulseServer.h"
#include "text/TextPrinters.h"
#include "core/audio/FeedbackSettings.h"
#include "core/audio/MicrophoneChoice.h"
#include "desktop/FocusedWindow.h"
#include "desktop/CompositorWatch.h"
#include "desktop/LoginItem.h"
#include "desktop/Permissions.h"
#include "ondevice/FakeModelHub.h"
#include "ondevice/ModelDownloadManager.h"
#include "providers/Endpoints.h"
#include "providers/IdleInhibitor.h"
#include "providers/ModelCatalog.h"
#include "providers/OnDeviceEngine.h"
#include "providers/ProviderSettings.h"
#include "providers/SpeechService.h"
#include "support/HttpTestServer.h"
#include "support/fakes/FakeSoundPlayer.h"
#include "ScriptedFileChooser.h"
#include "ui/Interface.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace velnora::test {

class FakeSettingsOpener final : public SettingsOpener {
public:
    QStringList opened;
    void openPrivacyPane(const QString& anchor) override { opened << anchor; }
    void openLoginItems() override { opened << QStringLiteral("login items"); }
};

// The desktop's focus, which moves only where the test moves it, as a window manager would.
class FakeFocus final : public FocusedWindow {
public:
    quint64 focused = 0;
    QList<quint64> activations;
    QString windowClass() const override { return {}; }
    quint64 window() const override { return focused; }
    void activate(quint64 window) override { activations << window; }
};

// A compositor the test starts and stops.
class FakeCompositor final : public CompositorWatch {
public:
    bool active = true;
    bool isActive() const override { return active; }
    void set(bool running)
    {
        active = running;
        Q_EMIT activeChanged();
    }
};

// The interface never transcribes: the speech service's system neighbours do nothing.
class QuietInhibitor final : public IdleInhibitor {
public:
    std::unique_ptr<IdleInhibition> inhibit(const QString&) override { return std::make_unique<IdleInhibition>(); }
};
class NoOnDeviceEngine final : public OnDeviceEngine {
public:
    bool isInstalled(LocalModelVariant) override { return false; }
    Cancel transcribe(const QString&, const QString&, LocalModelVariant, bool, std::function<void(const SpeechResult&)>) override
    {
        ADD_FAILURE() << "the interface transcribed";
        return {};
    }
    void warmUp(LocalModelVariant) override { }
};

// Holds each model load until the test lets it finish, so the verifying step can be seen.
class HeldVerifier final : public ModelVerifier {
public:
    void verify(LocalModelVariant, const QString&, Done done) override { pending = std::move(done); }
    Done pending;
};

// The whole interface on a controller wired to fakes, in virtual time.
class UiFixture : public ControllerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The interface, made on first use so a test can set the scene up before.
    Interface& ui();
    LoginItem& loginItem();
    // Made on first use, so a test can place a model on disk before.
    ModelDownloadManager& downloads();
    // Made on first use, so that it hears the sound server a test sets up.
    MicrophoneChoice& microphones();
    // What an interface is built from, with this login item.
    UiServices services(LoginItem& item);

    // A view's item by object name, in a window; fails the test when absent.
    static QQuickItem* item(QQuickWindow* window, const QString& name);
    // Clicks an item's centre as a user would, scrolled into view first.
    static void click(QQuickWindow* window, QQuickItem* target);
    static void scrollIntoView(QQuickItem* target);
    // Lets queued work, bindings and rendering settle.
    static void settle(int milliseconds = 50);
    // Whether `condition` holds within a few seconds. Transitions run on the wall clock, and under
    // load they can outlast any fixed wait; their end state is waited for instead.
    static bool eventually(const std::function<bool()>& condition);
    static QString text(QQuickItem* item);
    // Visible, and so are all its ancestors.
    static bool shown(QQuickItem* item);

    QQuickWindow* showPanel();
    QQuickWindow* showSettings();
    void openPane(const QString& id);
    QQuickItem* currentPane();

    // Holds fn past the hold delay: a take is recording.
    void startTake();

    // The interface's level meters never reach the user's own sound server: none answers
    // unless a test starts one.
    PulseServer noSoundServer{PulseServer::Setup::absent};
    QTemporaryDir root;
    LoginItem::Environment loginEnvironment;
    FakeSoundPlayer player;
    FakeSettingsOpener opener;
    ScriptedFileChooser files;
    FakeFocus focus;
    bool accessibility = true;
    // Whether the desktop shows a tray.
    bool trayShown = true;
    // Stands in for OpenAI and Gemini.
    HttpTestServer cloud;
    Endpoints endpoints{cloud.url(), QStringLiteral("builtin-key"), cloud.url(), cloud.url()};
    ModelCatalog catalog{clock, endpoints};
    ProviderSettings providers{catalog};
    QuietInhibitor inhibitor;
    NoOnDeviceEngine onDevice;
    SpeechService speech{{clock, endpoints, inhibitor, onDevice, providers}};
    FakeHub hub;
    std::shared_ptr<ModelVerifier> verifier = ModelVerifier::engine();
    int unloads = 0;
    FeedbackSettings feedback{player};
    Permissions permissions{microphone, [this] { return accessibility; }, opener};
    FakeCompositor compositor;

private:
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<ModelDownloadManager> m_downloads;
    std::unique_ptr<MicrophoneChoice> m_microphones;
    std::unique_ptr<Interface> m_ui;
};

} // namespace velnora::test
