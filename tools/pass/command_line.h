#pragma once

// The extractor's command line, as the player writes it:
//   e -O+ -hp<password> "<archive>"  "<dest>\"
// Arguments may keep their double quotes; the destination may end in "\" or "/". Paths on the
// original's drive D: ("d:\toviread\...") are mapped into the local store.

#include <QStringList>

#include <optional>

namespace tv::pass {

struct CommandLine
{
    QString password;
    QString archive;
    QString dest; // without trailing separators
};

// Parses the arguments after the program name; nothing when they are not that command line.
std::optional<CommandLine> parseCommandLine(QStringList args);

} // namespace tv::pass
