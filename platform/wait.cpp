/*
 * Waits built on Qt's event machinery: a nested QEventLoop quit by a timer, plus a short thread
 * sleep for the last fraction.
 */
#include "platform/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tv::wait {

void doEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitMs(int ms)
{
    if (ms <= 0) {
        doEvents();
        return;
    }
    // The timer is parented to the loop, so it goes with the loop when the wait ends.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void runEventsFor(int ms)
{
    constexpr qint64 kNsPerMs = 1000 * 1000;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(ms) * kNsPerMs;
    for (;;) {
        doEvents();
        const qint64 left = deadline - clock.nsecsElapsed();
        if (left <= 0)
            return;
        // For example, 2.4 ms left waits 2 ms on a timer; the next pass sleeps the remaining 0.4
        // ms, rounded up to 400 µs.
        if (left >= kNsPerMs)
            waitMs(int(left / kNsPerMs));
        else
            QThread::usleep(static_cast<unsigned long>((left + 999) / 1000));
    }
}

void sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace tv::wait
