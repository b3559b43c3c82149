#pragma once

#include "core/ControllerFixture.h"
#include "text/TextPrinters.h"
#include "core/audio/FeedbackSettings.h"
#include "desktop/LoginItem.h"
#include "desktop/Permissions.h"
#include "providers/Endpoints.h"
#include "providers/ModelCatalog.h"
#include "providers/ProviderSettings.h"
#include "support/fakes/FakeSoundPlayer.h"
#include "ScriptedFileChooser.h"
#include "ui/Interface.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace velnora::test {

class FakeSettingsOpener final : public SettingsOpener {
public:
    QStringList opened;
    void openPrivacyPane(const QString& anchor) override { opened << anchor; }
    void openLoginItems() override { opened << QStringLiteral("login items"); }
};

// The whole interface on a controller wired to fakes, in virtual time.
class UiFixture : public ControllerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The interface, made on first use so a test can set the scene up before.
    Interface& ui();
    LoginItem& loginItem();

    // A view's item by object name, in a window; fails the test when absent.
    static QQuickItem* item(QQuickWindow* window, const QString& name);
    // Clicks an item's centre as a user would.
    static void click(QQuickWindow* window, QQuickItem* target);
    // Lets queued work, bindings and rendering settle.
    static void settle(int milliseconds = 50);
    static QString text(QQuickItem* item);
    // Visible, and so are all its ancestors.
    static bool shown(QQuickItem* item);

    QQuickWindow* showPanel();
    QQuickWindow* showSettings();
    void openPane(const QString& id);
    QQuickItem* currentPane();

    // Holds fn past the hold delay: a take is recording.
    void startTake();

    QTemporaryDir root;
    LoginItem::Environment loginEnvironment;
    FakeSoundPlayer player;
    FakeSettingsOpener opener;
    ScriptedFileChooser files;
    bool accessibility = true;
    ModelCatalog catalog{clock, Endpoints{}};
    ProviderSettings providers{catalog};
    FeedbackSettings feedback{player};
    Permissions permissions{microphone, [this] { return accessibility; }, opener};

private:
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<Interface> m_ui;
};

} // namespace velnora::test
