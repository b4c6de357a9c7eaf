/*
 * Finds the folder holding ruffle.js. A configured path is the only candidate when one is set;
 * otherwise the launcher folder and then the program's folder are tried, each with ruffle and
 * ../share/toviread/ruffle. Each candidate is made absolute and cleaned, recorded in searched, and
 * the first one holding ruffle.js wins. error() turns an empty path into a message listing every
 * folder tried.
 */
#include "flash/ruffle_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tv::flash {

namespace {

bool holdsRuffle(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("ruffle.js"))).isFile();
}

} // namespace

QString RuffleFolder::error() const
{
    if (!path.isEmpty())
        return {};
    return QStringLiteral("the Flash player (ruffle.js) was not found in: %1")
        .arg(searched.join(QStringLiteral(", ")));
}

RuffleFolder findRuffle(const QString &launcherDir, const QString &configFile)
{
    RuffleFolder found;
    // The settings file is read only when the environment variable is empty, and an empty INI
    // value counts as no setting.
    QString configured = qEnvironmentVariable("TOVIREAD_RUFFLE");
    if (configured.isEmpty() && !configFile.isEmpty())
        configured = QSettings(configFile, QSettings::IniFormat).value(QStringLiteral("Ruffle")).toString();
    QStringList candidates;
    if (!configured.isEmpty()) {
        candidates << configured;
    } else {
        if (!launcherDir.isEmpty()) {
            candidates << QDir(launcherDir).filePath(QStringLiteral("ruffle"))
                       << QDir(launcherDir).filePath(QStringLiteral("../share/toviread/ruffle"));
        }
        const QDir program(QCoreApplication::applicationDirPath());
        candidates << program.filePath(QStringLiteral("ruffle"))
                   << program.filePath(QStringLiteral("../share/toviread/ruffle"));
    }
    for (const QString &candidate : candidates) {
        // A relative candidate is resolved against the current working directory.
        const QString folder = QDir::cleanPath(QDir(candidate).absolutePath());
        found.searched << folder;
        if (holdsRuffle(folder)) {
            found.path = folder;
            break;
        }
    }
    return found;
}

} // namespace tv::flash
