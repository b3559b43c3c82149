/*
 * Provides the UI tests' shared fixture: it builds the whole interface lazily on a controller
 * wired to fakes, and supplies helpers that find, click and read QML items. The interface, login
 * item, download manager and microphone choice are each made on first use, so a test can stage
 * files or a sound server before calling ui(). services() gathers the fixture's fakes into one
 * UiServices value, and ui() builds the Interface from it. Helpers that wait mix real time, which
 * QML transitions need, with the fake clock, which drives the application's own timers.
 */
#include "UiFixture.h"

#include "support/WaitUntil.h"

#include "ui/panel/PanelWindow.h"
#include "ui/settings/SettingsWindowController.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace velnora::test {

void UiFixture::SetUp()
{
    ControllerFixture::SetUp();
    ASSERT_TRUE(root.isValid());
    // Login entries and the executable live in the temporary folder, so the user's real autostart
    // folder is never touched.
    loginEnvironment.autostartDirectory = root.filePath(QStringLiteral("autostart"));
    loginEnvironment.executable = root.filePath(QStringLiteral("bin/velnora"));
    loginEnvironment.desktops = {QStringLiteral("GNOME")};
    QDir().mkpath(root.filePath(QStringLiteral("bin")));
    QFile binary(loginEnvironment.executable);
    // Opening for writing creates an empty file at the executable path, which is enough for code
    // that checks the binary exists.
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
}

void UiFixture::TearDown()
{
    // The interface is built from the download manager, so it is destroyed first, and events then
    // run so deferred deletions happen before the next test.
    m_ui.reset();
    m_downloads.reset();
    settle();
}

LoginItem& UiFixture::loginItem()
{
    if (!m_loginItem)
        m_loginItem = std::make_unique<LoginItem>(loginEnvironment, &opener);
    return *m_loginItem;
}

ModelDownloadManager& UiFixture::downloads()
{
    if (!m_downloads) {
        // The verifier is read here on first use, so a subclass that swaps it must do so before
        // anything calls downloads().
        m_downloads = std::make_unique<ModelDownloadManager>(
            ModelDownloadManager::Dependencies{clock, hub.hub(), verifier, providers.localModel()});
    }
    return *m_downloads;
}

MicrophoneChoice& UiFixture::microphones()
{
    if (!m_microphones)
        m_microphones = std::make_unique<MicrophoneChoice>(createSourceWatch());
    return *m_microphones;
}

UiServices UiFixture::services(LoginItem& item)
{
    // The unload callback only counts calls, so a test can check how often the interface asked for
    // a model to be unloaded.
    return {clock, controller(), indicator, providers, feedback, player, microphones(), item, permissions, terms, files,
            catalog, downloads(), speech, compositor, [this] { ++unloads; }, &focus, trayShown};
}

Interface& UiFixture::ui()
{
    if (!m_ui)
        m_ui = std::make_unique<Interface>(services(loginItem()));
    return *m_ui;
}

QQuickItem* UiFixture::item(QQuickWindow* window, const QString& name)
{
    if (!window) {
        ADD_FAILURE() << "no window";
        return nullptr;
    }
    // findChild follows the QObject tree, which covers most items.
    QQuickItem* found = window->findChild<QQuickItem*>(name);
    // Items a Repeater or a StackView made hang only in the visual tree.
    const std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* at) -> QQuickItem* {
        if (at->objectName() == name)
            return at;
        for (QQuickItem* child : at->childItems()) {
            if (QQuickItem* hit = search(child))
                return hit;
        }
        return nullptr;
    };
    // The fallback search is depth first, so when several items share a name the first one in
    // visual order wins.
    if (!found)
        found = search(window->contentItem());
    if (!found)
        ADD_FAILURE() << "no item named " << name.toStdString();
    return found;
}

// As a user scrolls to what they want to press: each view around the item brings its centre in.
void UiFixture::scrollIntoView(QQuickItem* target)
{
    // Views nest, so every Flickable ancestor is adjusted in turn, innermost first, and those that
    // already show the centre are left as they are.
    for (QQuickItem* view = target->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        const qreal centre = target->mapToItem(view, QPointF(0, target->height() / 2)).y();
        if (centre >= 0 && centre <= view->height())
            continue;
        const qreal contentY = view->property("contentY").toReal();
        const qreal room = std::max(0.0, view->property("contentHeight").toReal() - view->height());
        // Example: with a view 400 high, a centre at 700, contentY 100 and content 1200 high, room
        // is 800 and contentY becomes 600, which brings the centre to 200, the middle of the view.
        view->setProperty("contentY", std::clamp(contentY + centre - view->height() / 2, 0.0, room));
        settle();
    }
}

void UiFixture::click(QQuickWindow* window, QQuickItem* target)
{
    // A null window or item does nothing here, since item() has already failed the test.
    if (!window || !target)
        return;
    scrollIntoView(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    settle();
}

void UiFixture::settle(int milliseconds)
{
    // Events are processed once before the wait, so zero milliseconds still delivers posted work.
    QCoreApplication::processEvents();
    QTest::qWait(milliseconds);
}

bool UiFixture::eventually(const std::function<bool()>& condition)
{
    // Ten seconds of wall time bound the wait.
    return waitUntil(condition, std::chrono::seconds(10));
}

QString UiFixture::text(QQuickItem* item)
{
    if (!item)
        return {};
    // Texts carry `text`; the kit's buttons carry `title`.
    const QVariant text = item->property("text");
    // An item with neither property yields an empty string.
    return text.isValid() ? text.toString() : item->property("title").toString();
}

bool UiFixture::shown(QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (!at->isVisible())
            return false;
    }
    // A null item skips the loop, so it counts as not shown.
    return item != nullptr;
}

QQuickWindow* UiFixture::showPanel()
{
    ui().showPanel();
    settle();
    return ui().panel().window();
}

QQuickWindow* UiFixture::showSettings()
{
    ui().showSettings();
    settle();
    return ui().settingsWindow().window();
}

void UiFixture::openPane(const QString& id)
{
    QQuickWindow* window = showSettings();
    click(window, item(window, QStringLiteral("tab_") + id));
    // The pane stack takes no clicks until its transition has ended.
    QQuickItem* detail = item(window, QStringLiteral("detail"));
    // A missing detail item never satisfies the condition, so the wait runs out and fails.
    EXPECT_TRUE(eventually([&] { return detail && !detail->property("busy").toBool(); }));
    settle();
}

QQuickItem* UiFixture::currentPane()
{
    QQuickItem* detail = item(ui().settingsWindow().window(), QStringLiteral("detail"));
    // Returns the page that the detail stack currently shows, or null when there is no stack.
    return detail ? detail->property("currentItem").value<QQuickItem*>() : nullptr;
}

void UiFixture::startTake()
{
    // The hotkey must be started before fn goes down, or the key press starts no take.
    controller().startHotkeyIfPossible();
    keyboard.fnDown();
    // 600 ms of virtual time carries the held key past the hold delay, so the take is recording
    // when this returns.
    clock.advance(std::chrono::milliseconds(600));
}

} // namespace velnora::test
