// toviread-pack: the content tool for people who prepare content and for the demo.
#include "tools/pack/command.h"

#include <QCoreApplication>
#include <QTextStream>

#include <array>
#include <cstring>

namespace {

using tv::pack::Command;

constexpr std::array kCommands{
    Command{"demo", "demo DIR", tv::pack::runDemo},
};

int usage()
{
    QTextStream err(stderr);
    err << "usage: toviread-pack COMMAND ...\n";
    for (const Command &c : kCommands)
        err << "  toviread-pack " << c.usage << '\n';
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    return usage();
}
