/*
 * Checks the recording indicator's capsule sizing and its show, dismiss and teardown timing
 * against a fixed text measurer and a manual clock, so every width and delay is exact. The fixture
 * builds the indicator on that clock and measurer. Each test drives it through show, showSuccess,
 * showError or hide, then advances the clock to the millisecond on either side of a deadline: 280
 * ms of teardown after hiding, 1.1 s for success and 3 s for an error before its completion runs.
 */
#include "core/indicator/RecordingIndicator.h"
#include "core/indicator/TextMeasurer.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velnora;

namespace {

// 7 points per character, 16-point lines, wrapping by character count.
class FixedMeasurer final : public TextMeasurer {
public:
    double singleLineWidth(const QString& text) const override { return 7.0 * text.size(); }
    // 15.6 per line, so two lines are 31.2 and three are 46.8, which the size cases below round up
    // to 32 and 47.
    double lineHeight() const override { return 15.6; }
    double wrappedHeight(const QString& text, double width) const override
    {
        // Whole characters that fit a line, rounded down: a width of 395.9 holds 56, so 220
        // characters take (220 + 55) / 56 = 4 lines and 90 take 2.
        const int perLine = int(width / 7.0);
        return lineHeight() * ((text.size() + perLine - 1) / perLine);
    }
    // Labels measure 8.2 per character against 7 for body text, so "Done" is 32.8 wide.
    double labelWidth(const QString& text) const override { return 8.2 * text.size(); }
};

class RecordingIndicatorTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    FixedMeasurer measurer;
    // Declared after clock and measurer, which it takes, so both are built before it.
    RecordingIndicator indicator{clock, measurer};
};

using Kind = IndicatorPhase::Kind;

} // namespace

// Expected widths are fixed for listening and transcribing, otherwise a text width plus 64.1,
// never under 190 and never over 460 in these cases; heights are 43 for one line, else the wrapped
// height rounded up plus 22.
TEST(IndicatorPhaseTest, CapsuleSizes)
{
    const FixedMeasurer m;
    struct Case {
        IndicatorPhase phase;
        QSizeF size;
    };
    const Case cases[] = {
        {IndicatorPhase::listening(), {176, 43}},
        {IndicatorPhase::transcribing(), {220, 43}},
        // ceil(4 × 8.2) + 3 + 64.1
        {IndicatorPhase::success(), {33 + 3 + 64.1, 43}},
        // A short message is at least 190 wide: 10 × 7 + 4 + 64.1 = 138.1.
        {IndicatorPhase::error(QStringLiteral("Too short.")), {190, 43}},
        // One line of 50 characters: 354 + 64.1 wide, a 16-point line + 22 high.
        {IndicatorPhase::error(QString(50, u'x')), {354 + 64.1, 43}},
        // Four lines' worth is cut to three: 395.9 + 64.1 = 460, ceil(46.8) + 22.
        {IndicatorPhase::error(QString(220, u'x')), {460, 47 + 22}},
        // Two lines: ceil(31.2) + 22.
        {IndicatorPhase::error(QString(90, u'x')), {460, 32 + 22}},
    };
    for (const Case& c : cases) {
        const QSizeF size = c.phase.capsuleSize(m);
        // The label length is streamed so that a failing case can be told apart.
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9) << c.phase.label().size();
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9) << c.phase.label().size();
    }
    // Of the phases checked, only transcribing is interactive; errors compare equal exactly when
    // their messages match.
    EXPECT_TRUE(IndicatorPhase::transcribing().isInteractive());
    EXPECT_FALSE(IndicatorPhase::listening().isInteractive());
    EXPECT_FALSE(IndicatorPhase::error(QStringLiteral("x")).isInteractive());
    EXPECT_EQ(IndicatorPhase::error(QStringLiteral("a")), IndicatorPhase::error(QStringLiteral("a")));
    EXPECT_NE(IndicatorPhase::error(QStringLiteral("a")), IndicatorPhase::error(QStringLiteral("b")));
}

TEST_F(RecordingIndicatorTest, ShowHideAndTeardown)
{
    // Before anything is shown, the panel is already sized for the largest capsule, 460 by 69,
    // plus 56 in each direction.
    EXPECT_EQ(indicator.panelSize(), QSizeF(460 + 56, 47 + 22 + 56));
    // Hiding with nothing shown opens no panel.
    indicator.hide();
    EXPECT_FALSE(indicator.panelOpen());

    indicator.show(IndicatorPhase::listening());
    EXPECT_TRUE(indicator.panelOpen());
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_EQ(indicator.label(), QStringLiteral("Listening ..."));
    indicator.show(IndicatorPhase::transcribing());
    EXPECT_TRUE(indicator.isInteractive());

    indicator.hide();
    EXPECT_FALSE(indicator.isVisible());
    // The panel outlives the hide by exactly 280 ms: it is still open at 279 and closed at 280.
    clock.advance(279ms);
    EXPECT_TRUE(indicator.panelOpen());
    clock.advance(1ms);
    EXPECT_FALSE(indicator.panelOpen());
}

TEST_F(RecordingIndicatorTest, ShowDuringTeardownKeepsTheSamePanel)
{
    // A close followed by a reopen would add two more changes to this count.
    QSignalSpy opened(&indicator, &RecordingIndicator::panelOpenChanged);
    indicator.show(IndicatorPhase::listening());
    indicator.hide();
    // A second hide during teardown. The show at 200 ms still lands before the 280 ms from the
    // first hide run out, so the same panel stays open and only the first opening is counted.
    clock.advance(100ms);
    indicator.hide();
    clock.advance(100ms);
    indicator.show(IndicatorPhase::listening());
    clock.advance(2s);
    EXPECT_TRUE(indicator.panelOpen());
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(RecordingIndicatorTest, SuccessDismissesItselfAfterOnePointOneSeconds)
{
    indicator.showSuccess();
    EXPECT_EQ(indicator.label(), QStringLiteral("Done"));
    // Success stays visible for 1100 ms, then takes the usual 280 ms to close the panel.
    clock.advance(1099ms);
    EXPECT_TRUE(indicator.isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(indicator.isVisible());
    clock.advance(280ms);
    EXPECT_FALSE(indicator.panelOpen());
}

TEST_F(RecordingIndicatorTest, ErrorShowsThreeSecondsThenRunsItsCompletion)
{
    int completions = 0;
    indicator.showError(QStringLiteral("No speech was recognized. Please try again."), [&] {
        ++completions;
        // The completion sees the dismissal already under way, as a new show would need.
        EXPECT_FALSE(indicator.isVisible());
    });
    EXPECT_TRUE(indicator.isShowingError());
    clock.advance(2999ms);
    EXPECT_EQ(completions, 0);
    clock.advance(1ms);
    // At exactly 3000 ms the completion runs once, and it is not run again during the 280 ms
    // teardown.
    EXPECT_EQ(completions, 1);
    // Still an error during the teardown.
    EXPECT_TRUE(indicator.isShowingError());
    clock.advance(280ms);
    EXPECT_FALSE(indicator.isShowingError());
    EXPECT_EQ(completions, 1);
}

TEST_F(RecordingIndicatorTest, ANewPhaseCutsAnErrorShortAndItsCompletionNeverRuns)
{
    QStringList ran;
    indicator.showError(QStringLiteral("first"), [&] { ran << QStringLiteral("first"); });
    // The second error, one second in, replaces the first; only its completion runs, at 4 s.
    clock.advance(1s);
    indicator.showError(QStringLiteral("second"), [&] { ran << QStringLiteral("second"); });
    clock.advance(10s);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});

    ran.clear();
    indicator.showError(QStringLiteral("third"), [&] { ran << QStringLiteral("third"); });
    // A success on top of an error also drops that error's completion, and by 10 s the success's
    // own 1.1 s plus 280 ms are long over.
    indicator.showSuccess();
    EXPECT_FALSE(indicator.isShowingError());
    clock.advance(10s);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(indicator.panelOpen());
}

TEST_F(RecordingIndicatorTest, WithoutAScreenNothingShowsButTheErrorCompletionStillRuns)
{
    // With no screen, no panel opens for any phase, yet the error's completion still runs and no
    // timer is left pending on the clock.
    indicator.hasScreen = [] { return false; };
    int completions = 0;
    indicator.show(IndicatorPhase::listening());
    indicator.showSuccess();
    indicator.showError(QStringLiteral("x"), [&] { ++completions; });
    EXPECT_FALSE(indicator.panelOpen());
    EXPECT_FALSE(indicator.isShowingError());
    clock.advance(5s);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(RecordingIndicatorTest, StopButtonAsksForCancellation)
{
    QSignalSpy stop(&indicator, &RecordingIndicator::stopRequested);
    // Stop is requested in the transcribing phase, the interactive one; one request emits
    // stopRequested once.
    indicator.show(IndicatorPhase::transcribing());
    indicator.requestStop();
    EXPECT_EQ(stop.count(), 1);
}
