#pragma once

#include <QString>
#include <QTemporaryFile>

namespace tv::content {

// A file that replaces path only once it is complete. The data goes to a hidden temporary
// file in the same folder (".NAME.XXXXXX"), renamed over path by commit(); without a commit
// the temporary file is removed when the object goes. Nothing is synced to disk: the outputs
// are working copies, and cp does not sync either.
class OutputFile
{
public:
    // The complete file gets permissions: kPrivateFilePermissions for decoded copies, wider
    // for containers others serve.
    OutputFile(QString path, QFile::Permissions permissions);

    // Deletes an existing file at path, then creates the temporary file. A read-only file is
    // deleted too (deleting needs no permission on the file itself), and a link is deleted
    // itself, never what it points to.
    bool open();
    bool write(const char *data, qint64 count);
    // Gives the complete file its permissions and renames it over path. Until then it is
    // readable by its owner alone.
    bool commit();

private:
    QString m_path;
    QFile::Permissions m_permissions;
    QTemporaryFile m_file;
};

} // namespace tv::content
