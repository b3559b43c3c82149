/*
 * Tests a text injector that turns line breaks and tabs into single spaces, cuts the text into
 * chunks of at most 20 UTF-16 units without splitting a surrogate pair, and posts the chunks to a
 * sink 10 ms apart on a manual clock. RecordingSink logs begin, each chunk or "failed", and end
 * into calls, and keeps each posted chunk with the clock's elapsed time. The fixture points the
 * sink at the clock in SetUp and builds the injector on both. Timed posts only run when a test
 * advances the clock, so each test advances it before checking results.
 */
#include "desktop/TextInjector.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;

namespace {

class RecordingSink final : public TextSink {
public:
    // Returned by isTrusted; when false the injector ends the text with notTrusted and posts
    // nothing.
    bool trusted = true;
    // The post with this index fails, because the user refused access or not.
    qsizetype failingPost = -1;
    // Together with failingPost, decides whether the failure reads as a refusal of access
    // (notTrusted) or a plain typing failure (notTyped).
    bool refused = false;
    // Counts every post call, the failing one included, so accessRefused can tell when the failing
    // post has just happened.
    qsizetype attempts = 0;
    // Only chunks that went out, each with the clock's elapsed count, which the ordering test
    // reads as 0, 10 and 20 milliseconds.
    QList<std::pair<QString, qint64>> posts;
    // Must be set before any post, because post dereferences it; SetUp sets it, and so does any
    // test that replaces the sink.
    test::ManualClock* clock = nullptr;

    QStringList calls; // begin, each chunk, end: in the order they came

    bool isTrusted() const override { return trusted; }
    // True only right after the failing post: with failingPost 0, the first post raises attempts
    // to 1, which equals failingPost + 1.
    bool accessRefused() const override { return refused && attempts == failingPost + 1; }
    void begin() override { calls << QStringLiteral("begin"); }
    void end() override { calls << QStringLiteral("end"); }
    bool post(QStringView chunk) override
    {
        // Post-increment compares the count from before this call, so failingPost 1 fails the
        // second post; the default -1 never matches.
        if (attempts++ == failingPost) {
            calls << QStringLiteral("failed");
            return false;
        }
        posts.append({chunk.toString(), clock->elapsed().count()});
        calls << chunk.toString();
        return true;
    }
};

class TextInjectorTest : public ::testing::Test {
protected:
    void SetUp() override { sink.clock = &clock; }
    // The outer optional stays empty if the callback never ran within the wait; the inner one is
    // empty on success and holds the error otherwise.
    std::optional<std::optional<InjectError>> typeAndWait(const QString& text)
    {
        std::optional<std::optional<InjectError>> result;
        injector.type(text, [&](std::optional<InjectError> error) { result = error; });
        // Ten seconds is far more than any text here needs: 45 units take three posts, at 0, 10
        // and 20 ms.
        clock.advance(10s);
        return result;
    }

    test::ManualClock clock;
    RecordingSink sink;
    // Declared after clock and sink, so both exist before the injector is built on them and are
    // destroyed after it.
    TextInjector injector{sink, clock};
};

QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

TEST(TextInjectorChunks, TwentyUnitsAtATimeWithoutSplittingPairs)
{
    struct Case {
        QString text;
        QList<qsizetype> sizes;
    };
    const QString emoji = QStringLiteral("😀");
    // Each emoji is two units, so ten of them fill one chunk exactly; in the last case 19 'b's are
    // followed by a pair at units 19–20, so the cut falls at 19 and the pair plus 'c' make a
    // 3-unit chunk. The empty text gives no chunks, so the loop below never reads front or back of
    // an empty chunk.
    const Case cases[] = {
        {QString(), {}},
        {repeated(QStringLiteral("a"), 20), {20}},
        {repeated(QStringLiteral("a"), 21), {20, 1}},
        {repeated(QStringLiteral("a"), 45), {20, 20, 5}},
        {repeated(emoji, 10), {20}},
        // The pair at units 19–20 moves whole into the next chunk.
        {QStringLiteral("a") + repeated(emoji, 10), {19, 2}},
        {repeated(QStringLiteral("b"), 19) + emoji + QStringLiteral("c"), {19, 3}},
    };
    for (const Case& c : cases) {
        const QStringList chunks = TextInjector::chunks(c.text);
        QList<qsizetype> sizes;
        for (const QString& chunk : chunks) {
            sizes.append(chunk.size());
            EXPECT_FALSE(chunk.back().isHighSurrogate());
            EXPECT_FALSE(chunk.front().isLowSurrogate());
        }
        EXPECT_EQ(sizes, c.sizes) << c.text.toStdString();
        // Joining the chunks back proves no unit was dropped, duplicated or reordered.
        EXPECT_EQ(chunks.join(QString()), c.text);
    }
}

TEST_F(TextInjectorTest, PostsChunksInOrderTenMillisecondsApart)
{
    const QString text = repeated(QStringLiteral("x"), 20) + repeated(QStringLiteral("y"), 20) + QStringLiteral("zzzzz");
    bool done = false;
    injector.type(text, [&](std::optional<InjectError> error) {
        EXPECT_EQ(error, std::nullopt);
        // Completion comes one more 10 ms step after the last post at 20 ms.
        EXPECT_EQ(clock.elapsed(), 30ms);
        done = true;
    });
    // Nothing blocks: the first chunk is out, the rest waits for the clock.
    ASSERT_EQ(sink.posts.size(), 1);
    clock.advance(100ms);
    EXPECT_TRUE(done);
    EXPECT_EQ(sink.posts, (QList<std::pair<QString, qint64>>{
                              {repeated(QStringLiteral("x"), 20), 0}, {repeated(QStringLiteral("y"), 20), 10}, {QStringLiteral("zzzzz"), 20}}));
}

TEST_F(TextInjectorTest, UntrustedFailsWithoutPostingAnything)
{
    sink.trusted = false;
    const auto result = typeAndWait(QStringLiteral("secret"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, InjectError::notTrusted);
    EXPECT_TRUE(sink.posts.isEmpty());
    EXPECT_EQ(description(InjectError::notTrusted),
              QStringLiteral("Keyboard access has not been granted, so the text could not be typed. Grant it in "
                             "Velnora's settings → Permissions."));
}

TEST_F(TextInjectorTest, EmptyTextCompletesAtOnce)
{
    const auto result = typeAndWait(QString());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(sink.posts.isEmpty());
}

TEST_F(TextInjectorTest, TextsTypedBackToBackNeverInterleave)
{
    int finished = 0;
    // Each 30-unit text splits into 20 + 10, and the second text is queued while the first is
    // still posting.
    injector.type(repeated(QStringLiteral("a"), 30), [&](auto) { ++finished; });
    injector.type(repeated(QStringLiteral("b"), 30), [&](auto) { ++finished; });
    clock.advance(1s);
    EXPECT_EQ(finished, 2);
    QStringList order;
    // The first letter of each chunk is enough to show which text it came from.
    for (const auto& [chunk, at] : sink.posts)
        order << chunk.left(1);
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")}));
}

TEST(TextInjectorTypable, LineBreaksAndTabsBecomeOneSpace)
{
    struct Case {
        QString text, typed;
    };
    // Each run of breaks and tabs, such as "\r\n\r\n" or "\t\t", becomes one space; spaces already
    // present stay, so " \n " gives three spaces.
    const Case cases[] = {
        {QStringLiteral("ls -l\n"), QStringLiteral("ls -l ")},
        {QStringLiteral("first line\nsecond"), QStringLiteral("first line second")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("name\tvalue\t\tend"), QStringLiteral("name value end")},
        {QStringLiteral("x\n\t\v\f\u0085\u2028\u2029y"), QStringLiteral("x y")},
        // Spaces the transcript has stay as they are.
        {QStringLiteral("two  spaces \n next"), QStringLiteral("two  spaces   next")},
        {QStringLiteral("no breaks"), QStringLiteral("no breaks")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextInjector::typable(c.text).toStdString(), c.typed.toStdString()) << c.text.toStdString();
}

TEST_F(TextInjectorTest, EachTextIsBracketedAndTypedWithoutReturnOrTab)
{
    // typable runs before chunking: "run\nthis\tnow" becomes the single 12-unit chunk "run this
    // now".
    injector.type(QStringLiteral("run\nthis\tnow"), [](auto) { });
    injector.type(repeated(QStringLiteral("b"), 25), [](auto) { });
    clock.advance(1s);
    EXPECT_EQ(sink.calls, (QStringList{QStringLiteral("begin"), QStringLiteral("run this now"), QStringLiteral("end"),
                                       QStringLiteral("begin"), repeated(QStringLiteral("b"), 20), QStringLiteral("bbbbb"),
                                       QStringLiteral("end")}));
}

TEST_F(TextInjectorTest, AChunkThatDoesNotGoOutEndsTheTextWithTheTypingError)
{
    struct Case {
        qsizetype failingPost;
        bool refused;
        InjectError error;
        QStringList calls;
    };
    const QString a = repeated(QStringLiteral("a"), 20), b = repeated(QStringLiteral("b"), 20);
    const Case cases[] = {
        // The connection broke or the window refused a paste: the rest is not typed.
        {0, false, InjectError::notTyped, {QStringLiteral("begin"), QStringLiteral("failed"), QStringLiteral("end")}},
        {1, false, InjectError::notTyped, {QStringLiteral("begin"), a, QStringLiteral("failed"), QStringLiteral("end")}},
        // The user refused the desktop's request for access (a portal's dialog).
        {0, true, InjectError::notTrusted, {QStringLiteral("begin"), QStringLiteral("failed"), QStringLiteral("end")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingPost);
        // Assigned in place, so the sink the injector was built on is the one reset; the
        // assignment clears the clock pointer, which is set again below.
        sink = RecordingSink{};
        sink.clock = &clock;
        sink.failingPost = c.failingPost;
        sink.refused = c.refused;
        // 43 units give chunks of 20, 20 and 3; after the failing post nothing more is posted, yet
        // end is still called.
        const auto result = typeAndWait(a + b + QStringLiteral("ccc"));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.error);
        EXPECT_EQ(sink.calls, c.calls);
    }
    EXPECT_EQ(description(InjectError::notTyped),
              QStringLiteral("The text could not be typed at the cursor. Type it again with velnora last --type."));
}

TEST_F(TextInjectorTest, AFailedTextDoesNotHoldUpTheNextOne)
{
    sink.failingPost = 0;
    // Both start as notTrusted, so a callback that never ran is not mistaken for success on the
    // second text.
    std::optional<InjectError> first = InjectError::notTrusted, second = InjectError::notTrusted;
    injector.type(QStringLiteral("lost"), [&](std::optional<InjectError> error) { first = error; });
    injector.type(QStringLiteral("kept"), [&](std::optional<InjectError> error) { second = error; });
    clock.advance(1s);
    EXPECT_EQ(first, InjectError::notTyped);
    EXPECT_EQ(second, std::nullopt);
    // The failed text is still closed with end before the next text begins.
    EXPECT_EQ(sink.calls, (QStringList{QStringLiteral("begin"), QStringLiteral("failed"), QStringLiteral("end"),
                                       QStringLiteral("begin"), QStringLiteral("kept"), QStringLiteral("end")}));
}
