// toviread-link COMMAND: sends one command string to the running launcher, the way the player
// does. Exit 0 when the launcher accepted it, 1 when none answered within 5 seconds, 2 on
// wrong usage.
#include "platform/link.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: toviread-link COMMAND\n";
        return 2;
    }
    return tv::link::execute(tv::link::kLauncherApplication, tv::link::kLauncherTopic,
                             args.constFirst())
        ? 0
        : 1;
}
