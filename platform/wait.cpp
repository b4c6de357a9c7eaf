#include "platform/wait.h"

#include <QCoreApplication>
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
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace tv::wait
