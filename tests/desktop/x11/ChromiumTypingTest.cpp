/*
 * Measures how exactly text typed through X11TextSink and TextInjector arrives in a browser's text
 * field on an X server. The suite opens one browser window for all its tests. Each test first
 * checks that the field is empty, then types takes, waits for the field to show them, and counts
 * exact arrivals. The results are printed and recorded as test properties. The tests cover many
 * mixed-script takes, English typed while a second layout group is locked, and one long text with
 * its typing time.
 */
#include "ChromiumWindow.h"
#include "MixedScriptTexts.h"
#include "X11Fixture.h"

#include "common/Clock.h"
#include "desktop/TextInjector.h"
#include "desktop/x11/X11TextSink.h"
#include "desktop/x11/X11TypingTracker.h"

#include <QElapsedTimer>
#include <QProcess>

#include <X11/XKBlib.h>

#include <iostream>
#include <memory>

namespace velnora::test {
namespace {

// Takes per run; VELNORA_CHROMIUM_TAKES=200 gives the full figure.
int takeCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VELNORA_CHROMIUM_TAKES", &ok);
    // Unset, unparsable, zero or negative values fall back to 24 takes.
    return ok && count > 0 ? count : 24;
}

class ChromiumTypingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString error;
        s_display = XServer::display(&error);
        // Setup failures are stored instead of asserted, so that each test's SetUp reports them.
        if (s_display.isEmpty()) {
            s_error = error;
            return;
        }
        // Exported so that X connections opened later without an explicit display reach the test
        // server.
        qputenv("DISPLAY", s_display);
        s_browser = new ChromiumWindow;
        if (!s_browser->start(s_display, &error))
            s_error = error;
    }
    static void TearDownTestSuite()
    {
        delete s_browser;
        s_browser = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ASSERT_TRUE(s_browser->clear()) << "the field still holds " << s_browser->text().toStdString();
    }
    bool setLayout(const QStringList& arguments)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), QStringList{QStringLiteral("-display"),
                                                                          QString::fromLatin1(s_display)} + arguments)
            == 0;
    }

    bool type(const QString& text)
    {
        bool done = false;
        m_injector.type(text, [&](std::optional<InjectError>) { done = true; });
        // The completion's error is ignored; the result only says whether typing finished within
        // 20 seconds.
        return waitUntil([&] { return done; }, std::chrono::seconds(20));
    }

    // Types each take into the empty field; returns how many arrived exactly. On a loaded machine
    // the renderer shows keys seconds after they went out: the end state is waited for.
    int exactTakes(int count, const std::function<QString(int)>& take)
    {
        int exact = 0;
        int shown = 0;
        for (int index = 0; index < count; ++index) {
            const QString text = take(index);
            EXPECT_TRUE(type(text));
            if (waitUntil([&] { return s_browser->text() == text; }, std::chrono::seconds(15)))
                ++exact;
            else if (shown++ < 5)
                ADD_FAILURE() << "typed \"" << text.toStdString() << "\", the field holds \""
                              << s_browser->text().toStdString() << '"';
            // The field is emptied after every take, whether or not the take arrived exactly.
            EXPECT_TRUE(s_browser->clear());
        }
        return exact;
    }

    static inline QByteArray s_display;
    static inline QString s_error;
    static inline ChromiumWindow* s_browser = nullptr;
    // Each test gets a fresh tracker, sink and injector. They are built in declaration order
    // because the sink takes the tracker and the injector takes the sink.
    std::shared_ptr<X11TypingTracker> m_tracker = std::make_shared<X11TypingTracker>();
    X11TextSink m_sink{m_tracker};
    TextInjector m_injector{m_sink, Clock::system()};
};

TEST_F(ChromiumTypingTest, MixedScriptTakesArriveExactly)
{
    const int count = takeCount();
    const int exact = exactTakes(count, mixedScriptTake);
    std::cout << "Chromium: " << exact << " of " << count << " mixed-script takes exact\n";
    RecordProperty("exact_takes", exact);
    EXPECT_EQ(exact, count);
}

TEST_F(ChromiumTypingTest, EnglishArrivesExactlyWhilePersianIsTheActiveLayout)
{
    // Configures the us,ir groups and locks group index 1 while the English takes are typed; the
    // group and the layout are reset afterwards.
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us,ir")}));
    Fingers fingers(s_display);
    XkbLockGroup(fingers.display(), XkbUseCoreKbd, 1);
    XSync(fingers.display(), False);
    const int count = takeCount() / 2;
    const int exact = exactTakes(count, [](int index) {
        return QStringLiteral("The quick brown fox %1 jumps over the lazy dog, mixed with فارسی text.").arg(index);
    });
    XkbLockGroup(fingers.display(), XkbUseCoreKbd, 0);
    XSync(fingers.display(), False);
    EXPECT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us")}));
    EXPECT_EQ(exact, count);
}

TEST_F(ChromiumTypingTest, ALongMixedScriptTextArrivesWhole)
{
    QString text;
    // Takes are joined with spaces until the text reaches at least 600 units, then it is cut to
    // 600; a trailing high surrogate is dropped so that no character is split.
    for (int index = 0; text.size() < 600; ++index)
        text += mixedScriptTake(index) + u' ';
    text.truncate(600);
    if (text.back().isHighSurrogate())
        text.chop(1);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(type(text));
    // The time covers only the typing until the injector reports completion, not the wait for the
    // browser to show the text.
    const qint64 milliseconds = elapsed.elapsed();
    std::cout << "Chromium: " << text.size() << " UTF-16 units typed in " << milliseconds << " ms ("
              << double(milliseconds) / double(text.size()) << " ms per unit)\n";
    RecordProperty("typing_ms", int(milliseconds));
    EXPECT_TRUE(waitUntil([&] { return s_browser->text() == text; }, std::chrono::seconds(20)))
        << s_browser->text().toStdString();
}

} // namespace
} // namespace velnora::test
