/*
 * Runs the real velnora binary against a private X server, sound server, session bus and loopback
 * speech endpoint, and checks what reaches a focused test client window and what the command line
 * prints. SetUp queues a recording and starts the service with one shared environment, then waits
 * for its start-up line. Each test then drives it either with XTest key presses through Fingers or
 * by running the binary with subcommands under that same environment, so the subcommands reach the
 * running service over its bus. TearDown stops any window manager, then expects a service still
 * running to exit normally with code 0. FirstRunServiceTest drops the onboarding flag so the
 * welcome card opens by itself.
 */
#include "PulseServer.h"
#include "ServiceHome.h"
#include "ServiceProcess.h"
#include "SessionBus.h"
#include "X11Fixture.h"
#include "support/HttpTestServer.h"
#include "support/SpeechAnswers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora::test;

namespace {

// The real velnora binary on a private X server, sound server, session bus and loopback
// speech endpoint, dictating into a focused client window that XTest presses keys at.
class ServiceEndToEndTest : public X11Test {
protected:
    // The default settings dictate in fa-IR with onboarding done. A subclass passes other
    // settings, which go to home before SetUp reads it.
    explicit ServiceEndToEndTest(const char* settings = "[General]\ninputLanguage=fa-IR\nhasCompletedOnboarding=true\n")
        : home(settings)
    {
    }

    void SetUp() override
    {
        X11Test::SetUp();
        // A fatal failure in X11Test::SetUp means there is no usable display, so nothing below
        // would run meaningfully.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pulse.error().isEmpty()) << pulse.error().toStdString();
        // The recording is queued before the service starts, so whatever take a test makes records
        // it.
        ASSERT_TRUE(pulse.play(PulseServer::jfkRecording()));
        ASSERT_FALSE(bus.address().isEmpty());
        // Only POST requests, the uploads of a take, get a speech answer; any other method gets a
        // default Response. uploads() counts those POSTs.
        server.setHandler([](const HttpTestServer::Request& request) {
            return request.method == "POST"
                ? HttpTestServer::Response{200, googleSpeechAnswer(QStringLiteral("بیست و پنج کامیت ها را پوش کن"))}
                : HttpTestServer::Response{};
        });
        ASSERT_TRUE(home.isValid());
        // Every process the tests launch uses this environment, so they share the display, the bus
        // and the endpoint with the service.
        environment = home.apply(pulse.environment());
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_displayName));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("VELNORA_GOOGLE_SPEECH_URL"), server.url().toString());

        service.setProcessEnvironment(environment);
        service.start(QStringLiteral(VELNORA_BINARY), {});
        // Each poll appends the new stderr to serviceOutput for later failure messages. It also
        // stops as soon as the process exits, so a crash fails the next assertion at once instead
        // of after the whole limit.
        ASSERT_TRUE(waitUntil([&] {
            serviceOutput += service.readAllStandardError();
            return serviceOutput.contains("Velnora is running") || service.state() == QProcess::NotRunning;
        }, serviceStartLimit));
        // The full line also pins the default shortcut these settings give, Right Ctrl.
        ASSERT_TRUE(serviceOutput.contains("Velnora is running: Hold Right Ctrl to dictate.")) << serviceOutput.toStdString();
    }
    void TearDown() override
    {
        // Only some tests start a window manager, and it is stopped before the service.
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(5000);
        }
        // Tests that already stopped the service leave it NotRunning, which skips these checks.
        if (service.state() != QProcess::NotRunning) {
            service.terminate();
            EXPECT_TRUE(service.waitForFinished(int(serviceStartLimit.count())));
            EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << service.readAllStandardError().toStdString();
            EXPECT_EQ(service.exitCode(), 0);
        }
    }

    // Runs the binary once under the fixture environment and returns its exit code, copying stderr
    // and stdout out when asked. A run that does not finish in time records a failure, but its
    // code is still returned.
    int runVelnora(const QStringList& arguments, QByteArray* err = nullptr, QByteArray* out = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELNORA_BINARY), arguments);
        EXPECT_TRUE(process.waitForFinished(int(serviceStartLimit.count())));
        if (err)
            *err = process.readAllStandardError();
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }
    // Checks the exit code and returns stdout followed by stderr as one string. So "config set
    // inputLanguage EN-us" gives an empty string on success, and a refused value gives the whole
    // "velnora: ..." line.
    QString output(const QStringList& arguments, int expectedCode = 0)
    {
        QByteArray err, out;
        EXPECT_EQ(runVelnora(arguments, &err, &out), expectedCode) << arguments.join(u' ').toStdString() << ": " << err.toStdString();
        return QString::fromUtf8(out + err);
    }
    // Recordings a take leaves in the home's tmp folder; one that finished cleanly leaves none.
    QStringList recordingsLeft() const
    {
        return QDir(home.filePath(QStringLiteral("tmp"))).entryList({QStringLiteral("Velnora-*")}, QDir::Files);
    }
    bool waitForText(const QString& text)
    {
        // Both conditions must hold, so this only returns true once the take has been typed and
        // its recording removed, within 30 s.
        return waitUntil([&] { return m_window.text() == text && recordingsLeft().isEmpty(); }, 30s);
    }
    // What xdotool reports, as the user's tools would see it.
    QByteArray xdotool(const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(5000);
        // Trimming drops the trailing newline, so ids compare equal to those built with
        // QByteArray::number.
        return process.readAllStandardOutput().trimmed();
    }
    QByteArray focusedWindow() const { return xdotool({QStringLiteral("getwindowfocus")}); }
    // Starts a window manager and gives the client window the focus; the client's id.
    QByteArray manageWindowsAndFocusTheClient()
    {
        // Once it has taken over the windows, openbox runs its start-up command and leaves the focus alone.
        const QString started = home.filePath(QStringLiteral("window-manager-started"));
        // The start-up command creates the marker file only once openbox has taken over the
        // windows. Activating the client before that could see the focus moved again.
        windowManager.setProcessEnvironment(environment);
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                                        QStringLiteral("touch ") + started});
        EXPECT_TRUE(windowManager.waitForStarted());
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(started); }, 15s));
        // The id in decimal, the form xdotool prints and accepts.
        const QByteArray client = QByteArray::number(qulonglong(m_window.windowId()));
        // --sync makes xdotool wait until the window really is active.
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(client)});
        return client;
    }
    QList<QByteArray> windowsNamed(const char* name) const
    {
        const QByteArray found = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QString::fromUtf8(name)});
        // One id per line. No output gives an empty list rather than a list holding one empty id.
        return found.isEmpty() ? QList<QByteArray>() : found.split('\n');
    }
    int uploads() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.method == "POST";
        return count;
    }

    PulseServer pulse;
    SessionBus bus;
    HttpTestServer server;
    ServiceHome home;
    QProcessEnvironment environment;
    QProcess service;
    // Only the stderr read during start-up in SetUp.
    QByteArray serviceOutput;
    QProcess windowManager;
};

// Nothing was ever completed: the onboarding opens by itself.
class FirstRunServiceTest : public ServiceEndToEndTest {
protected:
    // Without hasCompletedOnboarding the service treats this as a first run.
    FirstRunServiceTest() : ServiceEndToEndTest("[General]\ninputLanguage=fa-IR\n") { }
};

// The endpoint's answer as the service types it, ending in the space it adds after a take. `last`
// prints the same words without that space, with a newline.
const QString expected = QStringLiteral("25 commits را push کن ");
constexpr int returnKey = 36;

} // namespace

// Holding Right Ctrl, the default shortcut, for three seconds makes one take: exactly one upload,
// then the text in the window.
TEST_F(ServiceEndToEndTest, HoldingTheShortcutTypesTheRewrittenTranscriptIntoTheFocusedWindow)
{
    Fingers fingers(m_displayName);
    fingers.press(Keys::rightCtrl);
    waitRealTime(3s);
    fingers.release(Keys::rightCtrl);
    EXPECT_TRUE(waitForText(expected)) << m_window.text().toStdString() << " / " << serviceOutput.toStdString();
    EXPECT_EQ(uploads(), 1);
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

TEST_F(ServiceEndToEndTest, TogglingTwiceOverTheSessionBusGivesOneTake)
{
    // The first toggle starts a take and the second ends it, so one upload follows.
    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    waitRealTime(2500ms);
    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    EXPECT_TRUE(waitForText(expected)) << m_window.text().toStdString();
    EXPECT_EQ(uploads(), 1);
}

TEST_F(ServiceEndToEndTest, StartingAgainShowsTheSettingsOfTheOneRunning)
{
    // With onboarding done, no settings window appears at start-up.
    EXPECT_TRUE(windowsNamed("Velnora Settings").isEmpty()) << "no window opens by itself once welcomed";
    QByteArray err;
    // A second start with no arguments returns 0 and asks the running service to show its
    // settings, rather than running another service.
    EXPECT_EQ(runVelnora({}, &err), 0) << err.toStdString();
    EXPECT_TRUE(waitUntil([&] { return windowsNamed("Velnora Settings").size() == 1; }, 10s));
    EXPECT_EQ(runVelnora({QStringLiteral("settings")}), 0);
    // The pause gives a possible second window time to appear before counting.
    waitRealTime(500ms);
    EXPECT_EQ(windowsNamed("Velnora Settings").size(), 1) << "the same window, never a second";
}

TEST_F(ServiceEndToEndTest, TheCapsuleNeverTakesTheFocusFromTheWindowDictatedInto)
{
    // A real window manager is needed here, since only with one can another window take the focus.
    const QByteArray focused = manageWindowsAndFocusTheClient();
    ASSERT_EQ(focusedWindow(), focused);

    Fingers fingers(m_displayName);
    fingers.press(Keys::rightCtrl);
    waitRealTime(1500ms);
    // The indicator has to exist while listening, so focus staying put below is not merely the
    // absence of a window.
    EXPECT_EQ(windowsNamed("Velnora indicator").size(), 1) << "the capsule shows";
    EXPECT_EQ(focusedWindow(), focused) << "while listening";
    waitRealTime(1500ms);
    fingers.release(Keys::rightCtrl);
    EXPECT_TRUE(waitForText(expected)) << m_window.text().toStdString();
    EXPECT_EQ(focusedWindow(), focused) << "after the take";
    // A key tapped after the take still reaching the client shows the keyboard was left with it.
    fingers.tap(Keys::a);
    EXPECT_TRUE(waitUntil([&] { return m_window.text() == expected + u'a'; }, 5s)) << m_window.text().toStdString();
}

TEST_F(ServiceEndToEndTest, TextDictatedWithThePanelOpenLandsInTheWindowInUseBeforeIt)
{
    const QByteArray client = manageWindowsAndFocusTheClient();
    ASSERT_EQ(focusedWindow(), client);
    // The panel is opened before any take, so the focus moves to it.
    ASSERT_EQ(runVelnora({QStringLiteral("panel")}), 0);
    // The panel takes the focus, as the window the user clicks its buttons in.
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray focused = focusedWindow();
        // An empty answer means xdotool failed, not that the focus moved.
        return !focused.isEmpty() && focused != client;
    }, 10s)) << "the panel never took the focus";

    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    waitRealTime(2500ms);
    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    EXPECT_TRUE(waitForText(expected)) << m_window.text().toStdString() << " / " << serviceOutput.toStdString();
    EXPECT_EQ(focusedWindow(), client);
    // The anchored name matches only the panel's title, not "Velnora indicator" or "Velnora
    // Settings", and --onlyvisible skips a hidden panel.
    const QByteArray panelsShowing = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Velnora$")});
    EXPECT_TRUE(panelsShowing.isEmpty()) << "the panel hid to let the text through";
}

TEST_F(ServiceEndToEndTest, BusCommandsWithoutAServiceSayItIsNotRunning)
{
    // With the service stopped, TearDown skips its exit checks.
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(int(serviceStartLimit.count())));
    EXPECT_EQ(service.exitCode(), 0);
    QByteArray err;
    EXPECT_NE(runVelnora({QStringLiteral("cancel")}, &err), 0);
    // Only the first stderr line is compared, so further lines may follow.
    EXPECT_EQ(err.split('\n').first(), QByteArray("velnora: Velnora is not running.")) << err.toStdString();
}

TEST_F(ServiceEndToEndTest, StatusConfigAndTheLastTranscriptComeFromTheRunningService)
{
    const QString status = output({QStringLiteral("status")});
    EXPECT_TRUE(status.contains(QStringLiteral("running: yes\n"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("shortcut: Hold "))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("language: fa-IR"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("take: idle"))) << status.toStdString();

    // A change goes through the service and shows at once.
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputLanguage"), QStringLiteral("EN-us")});
    // The value is normalised: "EN-us" is stored and reported as "en-US".
    EXPECT_TRUE(output({QStringLiteral("status")}).contains(QStringLiteral("language: en-US")));
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputLanguage")}), QStringLiteral("en-US\n"));
    // A value that is not a boolean exits with code 1 and a one-line reason.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("followSpokenLanguage"), QStringLiteral("maybe")}, 1),
              QStringLiteral("velnora: followSpokenLanguage takes true or false.\n"));
    // The list shows each key, its value, two spaces, then the allowed values in parentheses.
    EXPECT_TRUE(output({QStringLiteral("config"), QStringLiteral("list")}).contains(QStringLiteral("activationMode = hold  (hold|toggle)\n")));
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("onDevicePrecision")}), QStringLiteral("exact\n"));
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("onDevicePrecision"), QStringLiteral("fast")});
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("onDevicePrecision")}), QStringLiteral("fast\n"));
    // Restores the language this fixture dictates in before the take below.
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputLanguage"), QStringLiteral("fa-IR")});

    // The shortcut in the names the desktop uses, grabbed at once: K under Ctrl+Alt no longer reaches the window.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("shortcut")}), QStringLiteral("Right Ctrl\n"));
    // Lower case is accepted, and status reports it in the desktop's spelling.
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("shortcut"), QStringLiteral("ctrl+alt+k")});
    EXPECT_TRUE(output({QStringLiteral("status")}).contains(QStringLiteral("shortcut: Hold Ctrl+Alt+K to dictate\n")));
    EXPECT_TRUE(output({QStringLiteral("config"), QStringLiteral("list")})
                    .contains(QStringLiteral("shortcut = Ctrl+Alt+K  (a shortcut such as Ctrl+Alt+K, Super+Space or Right Alt)\n")));
    constexpr int k = 45;
    m_window.clear();
    Fingers fingers(m_displayName);
    // Press Ctrl+Alt+K, then tap x as a marker. Once the window has seen x, every earlier key was
    // delivered, so a missing K press means the new shortcut grabbed it.
    fingers.hold({Keys::leftCtrl, Keys::leftAlt});
    fingers.tap(k);
    fingers.releaseAll({Keys::leftCtrl, Keys::leftAlt});
    fingers.tap(Keys::x);
    ASSERT_TRUE(waitUntil([&] { return m_window.sawPress(Keys::x); }));
    EXPECT_FALSE(m_window.sawPress(k));
    m_window.clear();
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("shortcut"), QStringLiteral("Hyper+K")}, 1),
              QStringLiteral("velnora: unknown modifier \"Hyper\"; modifiers are Ctrl, Alt, Shift and Super.\n"));
    // Right Alt is accepted as a single modifier key; Right Ctrl is then restored.
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("shortcut"), QStringLiteral("Right Alt")});
    EXPECT_TRUE(output({QStringLiteral("status")}).contains(QStringLiteral("shortcut: Hold Right Alt to dictate\n")));
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("shortcut"), QStringLiteral("Right Ctrl")});

    // Before any take, `last` exits with 1 and a reason.
    EXPECT_EQ(output({QStringLiteral("last")}, 1),
              QStringLiteral("velnora: There is no transcript yet: Velnora keeps only the last one, in memory.\n"));
    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    waitRealTime(2500ms);
    EXPECT_EQ(runVelnora({QStringLiteral("toggle")}), 0);
    ASSERT_TRUE(waitForText(expected)) << m_window.text().toStdString();
    EXPECT_EQ(output({QStringLiteral("last")}), QStringLiteral("25 commits را push کن\n"));

    // Typed again at the cursor: the text a misdirected take lost.
    m_window.clear();
    // With --type, `last` prints nothing and types the transcript again at the cursor, space
    // included.
    EXPECT_EQ(output({QStringLiteral("last"), QStringLiteral("--type")}), QString());
    EXPECT_TRUE(waitForText(expected)) << m_window.text().toStdString();
}

TEST_F(ServiceEndToEndTest, TheMicrophoneIsChosenAndShownOnTheCommandLine)
{
    // The added microphone is named "headset" with the description "USB Headset"; status shows the
    // description, and config uses the name.
    ASSERT_TRUE(pulse.addMicrophone(QStringLiteral("headset"), QStringLiteral("USB Headset")));
    const auto status = [&] { return output({QStringLiteral("status")}); };
    EXPECT_TRUE(status().contains(QStringLiteral("\nmicrophone: system default (Monitor of Null Output)\n"))) << status().toStdString();
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputDevice")}), QStringLiteral("default\n"));
    const QString list = output({QStringLiteral("config"), QStringLiteral("list")});
    EXPECT_TRUE(list.contains(QStringLiteral("inputDevice = default  (default|headset)\n"))) << list.toStdString();

    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputDevice"), QStringLiteral("headset")}),
              QString());
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputDevice")}), QStringLiteral("headset\n"));
    EXPECT_TRUE(status().contains(QStringLiteral("\nmicrophone: USB Headset (headset)\n"))) << status().toStdString();
    // An unknown name is refused with code 1, pointing at config list.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputDevice"), QStringLiteral("usb")}, 1),
              QStringLiteral("velnora: no microphone is named \"usb\"; velnora config list shows them.\n"));

    // Unplugged: the choice stays, and the status says what takes use meanwhile.
    ASSERT_TRUE(pulse.removeMicrophone(QStringLiteral("headset")));
    // Removal reaches the service asynchronously, so status is polled until it reports the
    // fallback.
    EXPECT_TRUE(waitUntil([&] {
        return status().contains(QStringLiteral(
            "\nmicrophone: USB Headset — not connected; takes use the system default (Monitor of Null Output)\n"));
    })) << status().toStdString();
    // The stored choice survives the unplug.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputDevice")}), QStringLiteral("headset\n"));
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputDevice"), QStringLiteral("default")});
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputDevice")}), QStringLiteral("default\n"));
}

TEST_F(ServiceEndToEndTest, AChangeTheSettingsFileRefusesFailsAndTheServiceKeepsWhatTheFileHolds)
{
    // A folder where the settings file belongs takes no write.
    const QString settings = home.filePath(QStringLiteral("config/Velnora/Velnora.conf"));
    // The real file is set aside and a folder created at its path, so the service's save fails.
    ASSERT_TRUE(QFile::rename(settings, settings + QStringLiteral(".aside")));
    ASSERT_TRUE(QDir().mkpath(settings));
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("inputLanguage"), QStringLiteral("de-DE")}, 1),
              QStringLiteral("velnora: Could not save the settings to %1: a folder is in its place.\n").arg(settings));
    // Both the file and the service keep fa-IR after the refusal.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputLanguage")}), QStringLiteral("fa-IR\n"));
    EXPECT_TRUE(output({QStringLiteral("status")}).contains(QStringLiteral("language: fa-IR"))) << "the refused value is in use";

    // The folder is removed and the original file put back.
    ASSERT_TRUE(QDir(settings).removeRecursively());
    ASSERT_TRUE(QFile::rename(settings + QStringLiteral(".aside"), settings));
}

TEST_F(ServiceEndToEndTest, WithoutAServiceStatusSaysSoAndConfigWritesTheSettingsFile)
{
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(int(serviceStartLimit.count())));
    // Without a service, status prints "running: no" and exits with 1.
    EXPECT_EQ(output({QStringLiteral("status")}, 1), QStringLiteral("running: no\n"));
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("inputLanguage")}), QStringLiteral("fa-IR\n"));
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("digitStyle"), QStringLiteral("Arabic")});
    // Keys are matched without regard to case, and the value is stored lower-cased: "Arabic" reads
    // back as "arabic".
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("digitstyle")}), QStringLiteral("arabic\n"));
    // Named by this display's layout and keyboard, and stored as the service reads it.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("shortcut")}), QStringLiteral("Right Ctrl\n"));
    output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("shortcut"), QStringLiteral("Super+D")});
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("shortcut")}), QStringLiteral("Super+D\n"));
    QSettings stored(home.filePath(QStringLiteral("config/Velnora/Velnora.conf")), QSettings::IniFormat);
    // The file holds the shortcut as JSON with a numeric key code and modifier bits, the form the
    // service reads.
    EXPECT_EQ(stored.value(QStringLiteral("shortcut")).toByteArray(), QByteArray(R"({"keyCode":2,"modifiers":1048576})"));
    // An unknown key exits with 1 and points at config list.
    EXPECT_EQ(output({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("colour"), QStringLiteral("red")}, 1),
              QStringLiteral("velnora: unknown key \"colour\"; velnora config list shows them.\n"));
}

TEST_F(ServiceEndToEndTest, WithoutAUsableDisplayTheStartUpLineSaysOnceWhichDisplayAndWhy)
{
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(int(serviceStartLimit.count())));
    // On a terminal (script gives it one), as a user starting velnora there sees it.
    QProcess terminal;
    QProcessEnvironment unusable = environment;
    // A display that cannot be opened, so the shortcut cannot be grabbed.
    unusable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":999"));
    terminal.setProcessEnvironment(unusable);
    terminal.start(QStringLiteral("script"), {QStringLiteral("-qec"), QStringLiteral(VELNORA_BINARY), QStringLiteral("/dev/null")});
    QByteArray seen;
    // Waits for the start-up line to be complete, with a newline after it, then 1.5 s more so a
    // repeated line would be caught.
    ASSERT_TRUE(waitUntil([&] {
        seen += terminal.readAllStandardOutput();
        const qsizetype line = seen.indexOf("Velnora is running");
        return line >= 0 && seen.indexOf('\n', line) >= 0;
    }, serviceStartLimit)) << seen.toStdString();
    waitRealTime(1500ms);
    seen += terminal.readAllStandardOutput();
    terminal.terminate();
    terminal.waitForFinished(5000);
    // Exactly one start-up line: it names the display and the reason, and says nothing of a
    // keyboard layout.
    EXPECT_EQ(seen.count("Velnora is running"), 1) << seen.toStdString();
    EXPECT_TRUE(seen.contains("the shortcut is off (the X display \":999\" cannot be opened); use velnora toggle."))
        << seen.toStdString();
    EXPECT_FALSE(seen.contains("keyboard layout")) << seen.toStdString();
}

TEST_F(FirstRunServiceTest, ThePracticeBoxTakesARealTakeAndNothingIsTypedIntoTheWindowMeanwhile)
{
    // On a first run the welcome card opens by itself and the settings window does not.
    ASSERT_TRUE(waitUntil([&] { return windowsNamed("Welcome to Velnora").size() == 1; }, 10s));
    EXPECT_TRUE(windowsNamed("Velnora Settings").isEmpty());
    const QString card = QString::fromLatin1(windowsNamed("Welcome to Velnora").first());
    Fingers fingers(m_displayName);
    // Return walks the card to its practice step: welcome, how it works, the two grants, the language.
    xdotool({QStringLiteral("windowfocus"), card});
    // The card must have the focus before Return is tapped, or the key would go to the client.
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == card.toLatin1(); }, 5s)) << focusedWindow().toStdString();
    // Each step slides in over 0.42 s; a loaded machine gets more.
    for (int step = 0; step < 4; ++step) {
        // Four Returns walk through the four steps before practice, each given a second to slide
        // in.
        fingers.tap(returnKey);
        waitRealTime(1s);
    }
    // Back in the window being written in, where a take would otherwise be typed.
    const QByteArray client = QByteArray::number(qulonglong(m_window.windowId()));
    // Focus goes back to the client, where a take would otherwise be typed.
    xdotool({QStringLiteral("windowfocus"), QString::fromLatin1(client)});
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == client; }, 5s)) << focusedWindow().toStdString();
    fingers.press(Keys::rightCtrl);
    waitRealTime(3s);
    fingers.release(Keys::rightCtrl);
    // `last` exits 0 only once a transcript exists; with the recording gone too, the take has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return runVelnora({QStringLiteral("last")}) == 0 && recordingsLeft().isEmpty(); }, 30s))
        << serviceOutput.toStdString();
    EXPECT_EQ(output({QStringLiteral("last")}), QStringLiteral("25 commits را push کن\n"));
    EXPECT_EQ(uploads(), 1);
    // The wait gives any late typing time to reach the window before it is checked as empty.
    waitRealTime(1s);
    EXPECT_EQ(m_window.text(), QString()) << "the practice box took the take";
    EXPECT_EQ(windowsNamed("Welcome to Velnora").size(), 1);
}
