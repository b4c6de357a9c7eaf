/*
 * Checks the waiting helpers of tv::wait. doEvents, waitMs and runEventsFor run pending Qt events
 * and timers while they wait. A wait started inside a handler finishes before the outer wait goes
 * on. sleepMs blocks without running any event.
 */
#include "platform/wait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Wait, DoEventsRunsPendingEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    tv::wait::doEvents();
    EXPECT_TRUE(ran);
}

TEST(Wait, WaitMsRunsTimersAndLastsAtLeastItsTime)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    tv::wait::waitMs(120);
    // 115 allows a few milliseconds of timer coarseness against the 120 asked for.
    EXPECT_GE(clock.elapsed(), 115);
    EXPECT_GE(ticks, 1);
}

TEST(Wait, RunEventsForRunsEventsAndLastsAtLeastItsTime)
{
    for (const int ms : {0, 1, 5, 50}) {
        SCOPED_TRACE(ms);
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QElapsedTimer clock;
        clock.start();
        tv::wait::runEventsFor(ms);
        // Compared in nanoseconds. Even ms = 0 must still run the pending timer.
        EXPECT_GE(clock.nsecsElapsed(), qint64(ms) * 1000 * 1000);
        EXPECT_TRUE(ran);
    }
}

TEST(Wait, NestedWaitsReturnInOrder)
{
    // A wait started from a handler inside another wait ends before the outer one resumes.
    std::vector<int> order;
    QTimer::singleShot(10, [&] {
        tv::wait::waitMs(50);
        order.push_back(1);
    });
    // The outer 20 ms wait is still running when the 10 ms timer starts an inner 50 ms wait, so 1
    // is pushed first.
    tv::wait::waitMs(20);
    order.push_back(2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Wait, SleepRunsNoEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    tv::wait::sleepMs(30);
    EXPECT_FALSE(ran);
    tv::wait::doEvents();
    EXPECT_TRUE(ran);
}

} // namespace
