/*
 * Maps decoded request paths to folder-relative ones and resolves them to regular files only when
 * the result stays inside a root folder.
 */
#include "tools/server/request_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tv::server {

QString normalisedPath(const QString &decodedPath)
{
    static const QRegularExpression repeated(QStringLiteral("/{2,}"));
    QString path = decodedPath;
    path.replace('\\', '/');
    path.replace(repeated, QStringLiteral("/"));
    if (path.startsWith('/'))
        path.remove(0, 1);
    return path;
}

bool escapesFolder(const QString &relativePath)
{
    // A NUL would cut the path short at the system call.
    if (relativePath.contains(QChar(0)))
        return true;
    const QStringList segments = relativePath.split('/');
    return segments.contains(QStringLiteral(".."));
}

std::optional<QString> fileInside(const QString &root, const QString &relativePath)
{
    if (relativePath.isEmpty() || escapesFolder(relativePath))
        return std::nullopt;
    // canonicalFilePath is empty for a path that does not exist, so a missing root or target fails
    // the check below.
    const QString base = QFileInfo(root).canonicalFilePath();
    const QFileInfo info(QDir(base).filePath(relativePath));
    const QString target = info.canonicalFilePath();
    // The trailing '/' keeps root "/data" from accepting "/data2/x", and it also refuses the root
    // itself.
    if (base.isEmpty() || target.isEmpty() || !info.isFile()
        || !target.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    return target;
}

} // namespace tv::server
