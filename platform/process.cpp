/*
 * Controls processes by id with POSIX calls. start launches a detached process. isRunning probes
 * with signal 0 and then reads the state letter from /proc, so zombies count as gone. endWithin
 * sends SIGTERM, polls isRunning and falls back to end's SIGKILL.
 */
#include "platform/process.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace tv::process {

namespace {

// The state letter of /proc/PID/stat: it follows the command name in parentheses, which may
// itself hold blanks and parentheses, so it is found after the last ')'.
char stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // A line with no room for a letter two places after ')' gives 0, which isRunning treats as
    // running.
    if (close < 0 || close + 2 >= line.size())
        return 0;
    return line.at(close + 2);
}

} // namespace

qint64 start(const QString &program, const QStringList &arguments)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return 0;
    return pid;
}

bool isRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // EPERM means the process exists but belongs to another user, so it still counts as alive.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    const char state = stateOf(pid);
    // When /proc cannot be read the state is 0, so the kill probe alone decides.
    return state != 'Z' && state != 'X';
}

bool end(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool endWithin(qint64 pid, int graceMs)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return false;
    constexpr int kPollMs = 20;
    // The loop polls every 20 ms: a graceMs of 100 gives five checks, then one last check before
    // SIGKILL. A graceMs of 0 or less skips straight to that last check.
    for (int waited = 0; waited < graceMs; waited += kPollMs) {
        if (!isRunning(pid))
            return true;
        ::usleep(kPollMs * 1000);
    }
    return !isRunning(pid) || end(pid);
}

} // namespace tv::process
