// toviread-pack: the content tool for people who prepare content and for the demo.
#include "tools/pack/command.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <array>
#include <cstring>
#include <memory>

namespace {

using tv::pack::Command;

constexpr std::array kCommands{
    Command{"demo", "demo DIR", tv::pack::runDemo, true},
    Command{"rar", "rar ARCHIVE FILE... [--password P]", tv::pack::runRar},
    Command{"encrypt", "encrypt PLAIN CONTAINER", tv::pack::runEncrypt},
    Command{"decrypt", "decrypt CONTAINER PLAIN", tv::pack::runDecrypt},
    Command{"book", "book BOOK DATA (book folder format in the README)", tv::pack::runBook, true},
    Command{"swf", "swf OUT [--frames N] [--rate FPS] [--variant N] [--say TEXT] [--compress none|zlib|lzma] [--min-bytes N]", tv::pack::runSwf},
    Command{"keygen", "keygen", tv::pack::runKeygen},
    Command{"sign", "sign FILE [NAME] [--version N] [--key HEX] (or the key in TOVIREAD_SIGNING_KEY)", tv::pack::runSign},
    Command{"parent-pin", "parent-pin PIN (4 to 8 digits; prints the ParentPin setting's value)", tv::pack::runParentPin},
};

int usage()
{
    QTextStream err(stderr);
    err << "usage: toviread-pack COMMAND ...\n";
    for (const Command &c : kCommands)
        err << "  toviread-pack " << c.usage << '\n';
    return 2;
}

// The command named by the first argument, or null.
const Command *findCommand(int argc, char **argv)
{
    if (argc < 2)
        return nullptr;
    for (const Command &c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const Command *command = findCommand(argc, argv);
    if (!command) {
        QCoreApplication app(argc, argv);
        return usage();
    }
    // Drawing commands need fonts and pictures, hence a GUI application; it needs no display.
    // The others start as plain command-line programs.
    std::unique_ptr<QCoreApplication> app;
    if (command->draws) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return command->run(QCoreApplication::arguments().mid(2));
}
