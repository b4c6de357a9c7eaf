#include "platform/runtime.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {

// A folder we may keep private files in: a real folder (no link) owned by this user.
bool ownedFolder(const QString &path, bool requirePrivate)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return !requirePrivate || (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString runtimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && ownedFolder(xdg, false))
        return QDir::cleanPath(xdg);

    const QString fallback =
        QDir::tempPath() + QStringLiteral("/toviread-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), S_IRWXU);
    if (!ownedFolder(fallback, true))
        return {};
    return fallback;
}

} // namespace tv
