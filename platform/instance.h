#pragma once

#include <QLockFile>
#include <QString>

namespace tv {

// The previous-instance test of one program: a lock file named after the program in the
// user's runtime folder. The instance that holds it records its process id there, so that
// others can find (and end) the running instance.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &programName);

    // Takes the lock when no running instance holds it; a lock left by an ended process is
    // taken over. The lock stays held for the life of this object. True when taken, and
    // also when no lock can be made at all (no private runtime folder): only another
    // running instance answers false.
    bool tryLock();

    // The process id of the running instance of programName, 0 when none runs: the id the
    // lock file records, and only while its holder keeps the lock taken, so a lock file left
    // behind never names a process that merely got the same id.
    static qint64 holderPid(const QString &programName);

private:
    QLockFile m_lock;
};

} // namespace tv
