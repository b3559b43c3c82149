/*
 * Starts openbox and Chromium on a given X display, with Chromium in app mode on a page served by
 * the object's own test server, and tracks what that page reports back. start is the entry point:
 * it installs the server handler, launches both processes with a shared environment, then waits
 * for the page to report focus and for a probe key to show in the field. Each POST from the page
 * goes through report, which keeps only reports newer than the last kept one and stores focus and
 * text. clear and waitUntilTakingKeys type with Fingers and then wait on those stored values.
 */
#include "ChromiumWindow.h"

#include "X11Fixture.h"

#include <QStandardPaths>

namespace velnora::test {
namespace {

// The page reports "sequence \n focused \n value" on every input and a few times a second, so the
// test always learns the latest state even when two reports overtake each other.
constexpr char page[] = R"(<!doctype html>
<meta charset="utf-8"><title>Velnora typing test</title>
<textarea id="field" autofocus style="width:95vw;height:90vh"></textarea>
<script>
let sequence = 0;
const field = document.getElementById("field");
function report() {
    const focused = document.hasFocus() && document.activeElement === field ? "1" : "0";
    fetch("/report", {method: "POST", body: ++sequence + "\n" + focused + "\n" + field.value});
}
field.addEventListener("input", report);
window.addEventListener("focus", () => { field.focus(); report(); });
setInterval(report, 100);
</script>
)";

// Taps of the probe key before the window counts as not taking keys, each waited for this long.
constexpr int probeTaps = 100;
// With 100 taps waited for 200 ms each, the probe gives up after about 20 seconds without a typed
// key showing.
constexpr std::chrono::milliseconds probeWait{200};

} // namespace

ChromiumWindow::~ChromiumWindow()
{
    stop(m_browser);
    stop(m_windowManager);
}

// A process that never started or has already exited is left alone; otherwise it gets five seconds
// to terminate, is killed if still running, and is waited for up to two more seconds.
void ChromiumWindow::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}

bool ChromiumWindow::start(const QByteArray& display, QString* error)
{
    // Stored first because waitUntilTakingKeys and clear each open their own Fingers on this
    // display.
    m_display = display;
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    // Fails before any handler or process is set up if either program is missing from PATH.
    if (chromium.isEmpty() || openbox.isEmpty()) {
        *error = QStringLiteral("chromium and openbox are not installed (scripts/packages/x11.list)");
        return false;
    }
    // The page's fetch POSTs go to report and get an empty 204 reply; any other request, including
    // the app window's first load, gets the page.
    m_server.setHandler([this](const HttpTestServer::Request& request) {
        if (request.method == "POST") {
            report(request.body);
            return HttpTestServer::Response{204};
        }
        return HttpTestServer::Response{200, page, {{"Content-Type", "text/html; charset=utf-8"}}};
    });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // HOME points into the temporary profile, and removing WAYLAND_DISPLAY leaves only the X
    // display in the environment both children share.
    environment.insert(QStringLiteral("HOME"), m_profile.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    m_browser.setProcessEnvironment(environment);
    // Browser output is discarded, while the window manager's stderr is forwarded to the test's
    // own.
    m_browser.setStandardOutputFile(QProcess::nullDevice());
    m_browser.setStandardErrorFile(QProcess::nullDevice());
    // The user data directory sits inside the same temporary profile, and --app opens the server's
    // page at a fixed position and size.
    m_browser.start(chromium,
                    {QStringLiteral("--no-sandbox"), QStringLiteral("--ozone-platform=x11"),
                     QStringLiteral("--user-data-dir=") + m_profile.path() + QStringLiteral("/chromium"),
                     QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                     QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                     QStringLiteral("--disable-features=Translate,TranslateUI"), QStringLiteral("--password-store=basic"),
                     QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=1000,700"),
                     QStringLiteral("--app=") + m_server.url().toString()});
    // A browser that exits ends the wait early; the 60-second timeout covers one that keeps
    // running while its page never reports focus.
    if (!waitUntil([this] { return m_focused || m_browser.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
        *error = QStringLiteral("Chromium's text field never got the focus");
        return false;
    }
    // Reached whenever waitUntil succeeded, so this tells an exited browser apart from a focused
    // field.
    if (!m_focused) {
        *error = QStringLiteral("Chromium exited");
        return false;
    }
    if (!waitUntilTakingKeys()) {
        *error = QStringLiteral("Chromium's text field never showed a typed key");
        return false;
    }
    return true;
}

// Chromium drops the keys that come before the page's first frame, though the page may
// already report the focus: the field takes keys once a key typed into it shows there.
bool ChromiumWindow::waitUntilTakingKeys()
{
    Fingers fingers(m_display);
    for (int tap = 0; tap < probeTaps; ++tap) {
        fingers.tap(Keys::x);
        // A probe x that shows is removed by clear, so start leaves the field empty; a dropped tap
        // is simply typed again.
        if (waitUntil([this] { return !m_text.isEmpty(); }, probeWait))
            return clear();
    }
    return false;
}

void ChromiumWindow::report(const QByteArray& body)
{
    // A body such as "7\n1\nab\ncd" splits into 7, 1, ab and cd.
    const QList<QByteArray> parts = body.split('\n');
    const qint64 sequence = parts.value(0).toLongLong();
    // Drops any report not newer than the last kept one, so a late fetch cannot bring back stale
    // text, and any body with fewer than three lines; a first field that is not a number reads as
    // 0 and is dropped too.
    if (sequence <= m_lastReport || parts.size() < 3)
        return;
    m_lastReport = sequence;
    m_focused = parts[1] == "1";
    // The text is cut from the raw body rather than rebuilt from the parts, so newlines typed into
    // the field survive: in the example, offset 1 + 1 + 2 = 4 gives "ab\ncd".
    m_text = QString::fromUtf8(body.mid(parts[0].size() + parts[1].size() + 2));
}

bool ChromiumWindow::clear()
{
    Fingers fingers(m_display);
    // Ctrl is held only across the A tap so it selects all, and is released before BackSpace so
    // that key deletes the selection.
    fingers.press(Keys::leftCtrl);
    fingers.tap(Keys::a);
    fingers.release(Keys::leftCtrl);
    fingers.tap(Keys::backSpace);
    // Returns false if the page has not reported empty text within five seconds.
    return waitUntil([this] { return m_text.isEmpty(); }, std::chrono::seconds(5));
}

} // namespace velnora::test
