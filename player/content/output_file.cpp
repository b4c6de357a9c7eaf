/*
 * Replaces a file only once its new content is complete: open() clears the target and creates a
 * hidden temporary file beside it, write() appends, and commit() finishes and renames it over the
 * target. If commit() never succeeds, the QTemporaryFile member removes the partial file.
 */
#include "player/content/output_file.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace tv::content {

OutputFile::OutputFile(QString path, QFile::Permissions permissions)
    : m_path(std::move(path)), m_permissions(permissions)
{
}

bool OutputFile::open()
{
    const QFileInfo existing(m_path);
    // QFileInfo::exists() is false for a link whose target is gone, so isSymLink() is checked too.
    // A leftover that cannot be removed fails the open.
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(m_path))
        return false;
    // Keeping the temporary file in the target's own folder keeps the rename within one file
    // system.
    m_file.setFileTemplate(existing.dir().filePath("." + existing.fileName() + ".XXXXXX"));
    return m_file.open();
}

bool OutputFile::write(const char *data, qint64 count)
{
    return m_file.write(data, count) == count;
}

bool OutputFile::commit()
{
    if (!m_file.flush() || !m_file.setPermissions(m_permissions))
        return false;
    m_file.close();
    std::error_code error;
    // std::filesystem::rename replaces an existing path, where QFile::rename would refuse.
    std::filesystem::rename(QFile::encodeName(m_file.fileName()).toStdString(),
                            QFile::encodeName(m_path).toStdString(), error);
    if (error)
        return false;
    // The temporary name no longer exists after the rename. Turning auto-removal off keeps the
    // destructor from acting on it.
    m_file.setAutoRemove(false);
    return true;
}

} // namespace tv::content
