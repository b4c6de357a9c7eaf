#include "player/session/delete_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace tv {

namespace {

// Makes an entry writable by its owner, so a read-only file or folder does not stop the delete.
void makeWritable(const QString &path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ReadOwner |
                                    QFile::ExeOwner);
}

} // namespace

void deleteFolder(const QString &path, bool /*confirm*/)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return;
    makeWritable(path);
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (!QFileInfo(dir).isSymLink())
            makeWritable(dir);
    }
    QDir(path).removeRecursively();
}

void deleteFilesIn(const QString &path)
{
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
}

} // namespace tv
