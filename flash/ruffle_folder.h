#pragma once

#include <QString>
#include <QStringList>

namespace tv::flash {

// Where the Flash player's files are. The configured folder wins: the environment variable
// TOVIREAD_RUFFLE, else the key "Ruffle" of the configuration file. Without one, the first
// of these folders that holds ruffle.js: <launcher folder>/ruffle,
// <launcher folder>/../share/toviread/ruffle, <player folder>/ruffle,
// <player folder>/../share/toviread/ruffle.
struct RuffleFolder
{
    QString path;          // the folder found, or empty
    QStringList searched;  // every folder looked at, in order
    QString error() const; // why none was found; empty when path is set
};

RuffleFolder findRuffle(const QString &launcherDir, const QString &configFile);

} // namespace tv::flash
