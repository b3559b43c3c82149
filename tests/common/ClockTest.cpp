/*
 * Checks the test clock's simulated time and timers, and that the system clock's timer fires on a
 * real Qt event loop. A ManualClock timer fires only when advance moves elapsed time to or past
 * its deadline. Timers fire in deadline order, and each callback sees elapsed equal to its own
 * deadline, not the time at the end of the advance.
 */
#include "common/Clock.h"
#include "support/ManualClock.h"

#include <QEventLoop>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velnora::test::ManualClock;

TEST(ManualClockTest, TimersFireInDeadlineOrderOnlyWhenTimeReachesThem)
{
    ManualClock clock;
    QStringList fired;
    auto late = clock.createTimer();
    auto early = clock.createTimer();
    // late is started first but falls due at 500 ms, so firing in creation or start order would
    // put it ahead of early.
    late->start(500ms, [&] { fired << QStringLiteral("late@") + QString::number(clock.elapsed().count()); });
    early->start(200ms, [&] { fired << QStringLiteral("early@") + QString::number(clock.elapsed().count()); });

    clock.advance(199ms);
    EXPECT_TRUE(fired.isEmpty());
    // 199 + 400 = 599 ms passes both deadlines in one advance. Each callback still sees its own
    // deadline, so the texts read 200 and 500, not 599.
    clock.advance(400ms);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early@200"), QStringLiteral("late@500")}));
    EXPECT_EQ(clock.elapsed(), 599ms);
    EXPECT_FALSE(early->isActive());
}

TEST(ManualClockTest, RepeatingTimerFiresOncePerIntervalAndStops)
{
    ManualClock clock;
    int ticks = 0;
    auto timer = clock.createTimer();
    // The third argument makes the timer repeat. The 3500 ms advance covers the deadlines at 1000,
    // 2000 and 3000 ms, giving three ticks.
    timer->start(1000ms, [&] { ++ticks; }, true);
    clock.advance(3500ms);
    EXPECT_EQ(ticks, 3);
    timer->stop();
    clock.advance(5000ms);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualClockTest, RestartMovesTheDeadlineAndDestroyingCancels)
{
    ManualClock clock;
    int fired = 0;
    auto timer = clock.createTimer();
    timer->start(100ms, [&] { ++fired; });
    clock.advance(90ms);
    // Restarting at 90 ms moves the deadline to 190 ms, so the old deadline at 100 ms must not
    // fire.
    timer->start(100ms, [&] { ++fired; });
    clock.advance(90ms);
    EXPECT_EQ(fired, 0);
    clock.advance(10ms);
    EXPECT_EQ(fired, 1);

    timer->start(100ms, [&] { ++fired; });
    // Destroying the handle cancels the pending timer.
    timer.reset();
    clock.advance(1000ms);
    EXPECT_EQ(fired, 1);
}

TEST(ManualClockTest, ACallbackMayArmAnotherTimerThatFallsDueInTheSameAdvance)
{
    ManualClock clock;
    auto first = clock.createTimer();
    auto second = clock.createTimer();
    std::chrono::milliseconds secondAt{-1};
    // second is started from inside first's callback at 100 ms. It therefore falls due at 150 ms
    // and still fires within the same one-second advance.
    first->start(100ms, [&] { second->start(50ms, [&] { secondAt = clock.elapsed(); }); });
    clock.advance(1s);
    EXPECT_EQ(secondAt, 150ms);
    // The wall time moves with advance as well, by exactly the one second advanced here.
    EXPECT_EQ(clock.wallTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1), Qt::UTC));
}

TEST(SystemClockTest, QtTimerFiresOnTheEventLoop)
{
    auto& clock = velnora::Clock::system();
    const auto before = clock.elapsed();
    auto timer = clock.createTimer();
    QEventLoop loop;
    bool fired = false;
    timer->start(5ms, [&] {
        fired = true;
        loop.quit();
    });
    EXPECT_TRUE(timer->isActive());
    // Blocks until the callback quits the loop, so the test hangs if the timer never fires.
    loop.exec();
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer->isActive());
    EXPECT_GE(clock.elapsed() - before, 5ms);
}
