// toviread-pack: the content tool for people who prepare content and for the demo.
#include "tools/pack/command.h"

#include <QGuiApplication>
#include <QTextStream>

#include <array>
#include <cstring>

namespace {

using tv::pack::Command;

constexpr std::array kCommands{
    Command{"demo", "demo DIR", tv::pack::runDemo},
    Command{"rar", "rar ARCHIVE FILE... [--password P]", tv::pack::runRar},
    Command{"encrypt", "encrypt PLAIN CONTAINER", tv::pack::runEncrypt},
    Command{"decrypt", "decrypt CONTAINER PLAIN", tv::pack::runDecrypt},
    Command{"keygen", "keygen", tv::pack::runKeygen},
    Command{"sign", "sign FILE [--key HEX] (or the key in TOVIREAD_SIGNING_KEY)", tv::pack::runSign},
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
    // A GUI application for fonts and pictures (the demo draws its artwork); it needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
