/*
 * Creates folders and files for the demo data under one root folder, with every path given
 * relative to that root.
 */
#include "tools/pack/demo_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tv::pack {

QString DemoFolder::path(const QString &relative) const
{
    return QDir(m_root).filePath(relative);
}

Result<void> DemoFolder::mkdir(const QString &relative) const
{
    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(path(relative)))
        return failure("cannot create " + path(relative));
    return {};
}

Result<void> DemoFolder::write(const QString &relative, const QByteArray &content) const
{
    // A bare file name gives the path ".", so this creates the root itself.
    if (Result<void> made = mkdir(QFileInfo(relative).path()); !made)
        return made;
    QSaveFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return failure("cannot write " + path(relative) + ": " + file.errorString());
    return {};
}

} // namespace tv::pack
