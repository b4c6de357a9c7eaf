#include "tools/pack/demo_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tv::pack {

QString DemoFolder::path(const QString &relative) const
{
    return QDir(m_root).filePath(relative);
}

QString DemoFolder::mkdir(const QString &relative) const
{
    return QDir().mkpath(path(relative)) ? QString() : "cannot create " + path(relative);
}

QString DemoFolder::write(const QString &relative, const QByteArray &content) const
{
    if (QString error = mkdir(QFileInfo(relative).path()); !error.isEmpty())
        return error;
    QSaveFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return "cannot write " + path(relative) + ": " + file.errorString();
    return {};
}

} // namespace tv::pack
