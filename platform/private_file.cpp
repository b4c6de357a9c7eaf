#include "platform/private_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
        return false;
    // A folder made earlier with wider rights is narrowed through a descriptor of the folder
    // itself, so a link put in its place is not followed.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status{};
    const bool narrow = ::fstat(fd, &status) == 0
        && ((status.st_mode & ~kPrivateFolderMode & 0777) == 0
            || ::fchmod(fd, status.st_mode & kPrivateFolderMode) == 0);
    ::close(fd);
    return narrow;
}

} // namespace tv
