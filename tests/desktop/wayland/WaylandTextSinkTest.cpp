/*
 * End-to-end tests of WaylandTextSink, driven by TextInjector against a headless sway and a real
 * client window. The fixture starts one sway for the whole suite, and for each test it attaches
 * the user's keyboard, opens a focused window and builds a fresh sink and injector. If sway fails
 * to start, every test fails its first assertion with sway's error. The tests check that
 * mixed-script text arrives exactly, that two queued takes are typed one after the other, that a
 * held Ctrl does not change the text, and what happens when the compositor is lost or never
 * existed.
 */
#include "SwayHeadless.h"

#include "common/Clock.h"
#include "desktop/TextInjector.h"
#include "desktop/wayland/WaylandTextSink.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// One sway for the suite; each test gets the user's keyboard and a fresh focused window.
class WaylandTextSinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sway = new SwayHeadless;
        // The error is kept so that each test's SetUp can report why sway is missing.
        if (!sway->start(&swayError)) {
            delete sway;
            sway = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete sway;
        sway = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(sway) << swayError.toStdString();
        m_keyboard = std::make_unique<UserKeyboard>(sway->socket());
        // Without a keyboard on the seat no window ever gets the focus, so there is no point
        // starting one.
        ASSERT_TRUE(m_keyboard->isAttached());
        QString error;
        ASSERT_TRUE(m_window.start(sway->socket(), &error)) << error.toStdString();
        m_sink = std::make_unique<WaylandTextSink>(sway->socket());
        m_injector = std::make_unique<TextInjector>(*m_sink, Clock::system());
    }

    // Types through the real injector (chunks and pauses) and waits until it has finished.
    bool type(const QString& text)
    {
        bool done = false;
        m_injector->type(text, [&](std::optional<InjectError> error) {
            EXPECT_FALSE(error.has_value());
            done = true;
        });
        // Returns false if the injector never reports completion within waitUntil's wait.
        return waitUntil([&] { return done; });
    }

    static inline SwayHeadless* sway = nullptr;
    static inline QString swayError;
    std::unique_ptr<UserKeyboard> m_keyboard;
    WaylandWindow m_window;
    std::unique_ptr<WaylandTextSink> m_sink;
    std::unique_ptr<TextInjector> m_injector;
};

TEST_F(WaylandTextSinkTest, MixedScriptTextLandsExactlyInTheFocusedWindow)
{
    EXPECT_TRUE(m_sink->isTrusted());
    const QString texts[] = {
        QStringLiteral("Hello, World! ~!@#$%^&*()_+{}|:\"<>? ABC xyz"),
        QStringLiteral("Crème brûlée à la française, s'il vous plaît — naïve façade"),
        QStringLiteral("این یک جملهٔ فارسی با نیم‌فاصله است: می‌خواهم"),
        QStringLiteral("Съешь же ещё этих мягких французских булок"),
        QStringLiteral("你好，世界。日本語のテキストも"),
        QStringLiteral("Emoji 😀 and 👍🏽 in text 🇮🇷"),
        QStringLiteral("Mixed: café, Привет, سلام, 中文, 🎉 and aaaa bbbb repeated second line"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        m_window.clear();
        ASSERT_TRUE(type(text));
        // The window's text can lag behind the injector's completion, so it is awaited before the
        // comparison.
        waitUntil([&] { return m_window.text() == text; });
        EXPECT_EQ(m_window.text().toStdString(), text.toStdString());
    }
    // Never Return or Tab on the user's behalf: a line break lands as one space.
    m_window.clear();
    // The expected text shows both the newline and the tab each becoming one space: "first
    // line\n\tsecond" lands as "first line second".
    ASSERT_TRUE(type(QStringLiteral("first line\n\tsecond")));
    waitUntil([&] { return m_window.text() == QStringLiteral("first line second"); });
    EXPECT_EQ(m_window.text().toStdString(), "first line second");
}

TEST_F(WaylandTextSinkTest, TwoTakesTypedAtOnceNeverInterleave)
{
    const QString first = QStringLiteral("первый текст, который длиннее двадцати знаков; ");
    const QString second = QStringLiteral("second take: 第二个 😀 done");
    int finished = 0;
    // Both takes are queued before either finishes; the field must then hold all of first followed
    // by all of second.
    m_injector->type(first, [&](std::optional<InjectError>) { ++finished; });
    m_injector->type(second, [&](std::optional<InjectError>) { ++finished; });
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    waitUntil([&] { return m_window.text() == first + second; });
    EXPECT_EQ(m_window.text().toStdString(), (first + second).toStdString());
}

TEST_F(WaylandTextSinkTest, AHeldModifierNeverTurnsTheTextIntoShortcuts)
{
    // Ctrl+A would select all and Ctrl+V paste, in place of typing.
    m_keyboard->holdControl(true);
    const QString text = QStringLiteral("avocado vanilla");
    ASSERT_TRUE(type(text));
    // Released once typing has finished, so Ctrl was held for the whole take.
    m_keyboard->holdControl(false);
    waitUntil([&] { return m_window.text() == text; });
    EXPECT_EQ(m_window.text().toStdString(), text.toStdString());
}

// The compositor goes away after the first chunk of a take: the rest never arrives, and the
// take ends with the typing error instead of passing for typed.
TEST(WaylandTextSinkLostCompositorTest, TextCutOffByTheLostCompositorEndsInTheTypingError)
{
    // This test owns its sway, unlike the fixture, so it can destroy sway in the middle of a take.
    auto sway = std::make_unique<SwayHeadless>();
    QString error;
    ASSERT_TRUE(sway->start(&error)) << error.toStdString();
    UserKeyboard keyboard(sway->socket());
    WaylandWindow window;
    ASSERT_TRUE(window.start(sway->socket(), &error)) << error.toStdString();
    WaylandTextSink sink(sway->socket());
    // ManualClock keeps the injector from moving past the first chunk until the test advances it.
    ManualClock clock;
    TextInjector injector(sink, clock);
    std::optional<std::optional<InjectError>> result;
    injector.type(QStringLiteral("first chunk of twenty and the rest after it"),
                  [&](std::optional<InjectError> given) { result = given; });
    ASSERT_FALSE(result.has_value());
    // The first chunk is twenty UTF-16 units, which is the text up to "twent".
    ASSERT_TRUE(waitUntil([&] { return window.text() == QStringLiteral("first chunk of twent"); }))
        << window.text().toStdString();
    // With sway gone, advancing by one pause makes the injector try the next chunk, and that take
    // must end with notTyped.
    sway.reset();
    clock.advance(TextInjector::pause);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, InjectError::notTyped);
}

TEST(WaylandTextSinkNoCompositorTest, WithoutACompositorTheSinkIsNotTrusted)
{
    // The socket path has nothing behind it, so the sink reports itself untrusted and refuses to
    // post.
    WaylandTextSink sink(QByteArrayLiteral("/nonexistent/wayland-socket"));
    EXPECT_FALSE(sink.isTrusted());
    EXPECT_FALSE(sink.post(u"text"));
}

} // namespace
} // namespace velnora::test
