#include "platform/instance.h"

#include "platform/process.h"
#include "platform/runtime.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tv {

namespace {

// Empty when the user has no private runtime folder.
QString lockPath(const QString &programName)
{
    const QString dir = runtimeDir();
    return dir.isEmpty() ? QString() : dir + '/' + programName + QStringLiteral(".lock");
}

} // namespace

InstanceLock::InstanceLock(const QString &programName) : m_lock(lockPath(programName))
{
    // Never treat a held lock as stale by age: a launcher runs for hours.
    m_lock.setStaleLockTime(0);
}

bool InstanceLock::tryLock()
{
    if (m_lock.isLocked() || m_lock.tryLock(0))
        return true;
    // Only a lock held by another instance counts; a lock that cannot be made at all (no
    // private folder) must not stop the program from running.
    return m_lock.error() != QLockFile::LockFailedError;
}

qint64 InstanceLock::holderPid(const QString &programName)
{
    const QString path = lockPath(programName);
    if (path.isEmpty())
        return 0;
    const QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || !process::isRunning(pid))
        return 0;
    // A lock file left by an ended instance still names its process id, which the system may
    // have given to an unrelated process since. The holder keeps a file lock on it (flock) for
    // as long as it lives: only a file lock that is taken shows a running instance.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also releases the lock this test may have taken
    return held ? pid : 0;
}

} // namespace tv
