#pragma once

#include <QString>
#include <QStringList>

// Processes by id: what the launcher and the player need of the system's process services.
namespace tv::process {

// Starts program with the arguments, detached (it outlives nothing and is waited for by
// nobody). Returns its process id, 0 when it could not be started.
qint64 start(const QString &program, const QStringList &arguments);

// Whether a process with this id exists and has not ended (a process that has ended but was
// not yet reaped counts as gone). Ids of 0 or below are never running.
bool isRunning(qint64 pid);

// Ends the process at once (the forced end of "taskkill /f"). True when the signal was
// delivered.
bool end(qint64 pid);

// Asks the process to end (SIGTERM), so it can remove its own files, and ends it at once when
// it is still running after graceMs. Blocks the caller meanwhile; runs no events. True when
// the process ended or was ended.
bool endWithin(qint64 pid, int graceMs);

} // namespace tv::process
