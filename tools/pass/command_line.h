#pragma once

// The extractor's command line:
//   e -O+ -hp<password> "<archive>"  "<dest>\"
// Arguments may keep their double quotes; the destination may end in "\" or "/". Paths on the
// original's drive D: ("d:\toviread\...") are mapped into the local store. A bare "-hp" takes
// the password from the environment variable TOVIREAD_PASS_PASSWORD (empty when unset): the
// player passes it that way, since a command line is visible to every user.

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
// Reads the environment for a bare "-hp".
std::optional<CommandLine> parseCommandLine(QStringList args);

} // namespace tv::pass
