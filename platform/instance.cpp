#include "platform/instance.h"

#include "platform/process.h"
#include "platform/runtime.h"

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
    if (!lock.getLockInfo(&pid, &host, &application))
        return 0;
    return process::isRunning(pid) ? pid : 0;
}

} // namespace tv
