/*
 * Resolves the folders that tests use, each taken from an environment variable or else from a path
 * compiled into the build. It also offers small helpers: repeatable noise bytes, whole-file reads,
 * permission bits, a port that nothing listens on, and two waiting loops that keep Qt events
 * running through QTest::qWait.
 */
#include "tests/support/support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

#include <sys/stat.h>

namespace tv::test {

namespace {
// A variable that is set but empty counts as unset.
QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
} // namespace

QString binDir()
{
    return fromEnv("TOVIREAD_BIN", QStringLiteral(TOVIREAD_BUILD_DIR "/bin"));
}

QString sourceDir()
{
    return fromEnv("TOVIREAD_SOURCE", QStringLiteral(TOVIREAD_SOURCE_DIR));
}

QString fixturesDir()
{
    return fromEnv("TOVIREAD_FIXTURES", QDir::cleanPath(sourceDir() + "/../shared/fixtures"));
}

QString artifactsDir()
{
    const QString dir = fromEnv("TOVIREAD_ARTIFACTS", QStringLiteral(TOVIREAD_BUILD_DIR "/artifacts"));
    // The folder is created on every call, so callers can write into it right away.
    QDir().mkpath(dir);
    return dir;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A generator seeded the same way yields the same sequence; bounded(256) gives values from 0
    // to 255, covering every byte value.
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fileMode(const QString &path)
{
    struct stat status{};
    // lstat does not follow a symbolic link. The 07777 mask keeps the permission bits plus the
    // setuid, setgid and sticky bits, so a mode of 0100644 gives 0644.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                       : -1;
}

quint16 closedPort()
{
    QTcpServer probe;
    // Listening on port 0 lets the system choose a free port. If listening fails, serverPort
    // returns 0.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once the probe closes
}

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    // The condition is asked once per round: a state that was reached counts, even when it
    // has passed by the time the caller goes on (a screen that changes again, say).
    const QDeadlineTimer deadline(ms);
    for (;;) {
        if (condition())
            return true;
        // The deadline is checked after the condition, so the condition is always asked at least
        // once, even when ms is 0.
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

bool retryUntil(const std::function<bool()> &attempt, int tries, int pauseMs)
{
    for (int tried = 1;; ++tried) {
        if (attempt())
            return true;
        // A tries value of 0 or 1 both make exactly one attempt.
        if (tried >= tries)
            return false;
        QTest::qWait(pauseMs);
    }
}

} // namespace tv::test
