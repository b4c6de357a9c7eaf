// Stands in for a running launcher in the player's tests: it holds the launcher's instance
// lock (which records its process id) until it is ended.
#include "platform/instance.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tv::InstanceLock lock(QStringLiteral("toviread"));
    if (!lock.tryLock())
        return 1;
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
