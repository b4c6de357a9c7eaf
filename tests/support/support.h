#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Paths every test needs: those of the build that made the test, unless the environment
// (TOVIREAD_BIN, TOVIREAD_SOURCE, TOVIREAD_FIXTURES, TOVIREAD_ARTIFACTS) names others.
namespace tv::test {

QString binDir();       // build/bin: the programs under test
QString sourceDir();    // the project's source tree
QString fixturesDir();  // ../shared/fixtures beside the project (may be absent)
QString artifactsDir(); // build/artifacts: PNG renders and other files for people to look at

// size bytes of repeatable noise: the same seed gives the same bytes.
QByteArray randomBytes(qsizetype size, quint32 seed);
// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// The permission bits of path itself (a link's own), as in "ls -l"; -1 when it is missing.
int fileMode(const QString &path);
// A loopback port that nothing listens on.
quint16 closedPort();
// Runs pending events until condition holds or ms have passed; whether it held.
bool waitUntil(const std::function<bool()> &condition, int ms = 10000);
// Makes attempt up to tries times, running events for pauseMs between two, until it succeeds;
// whether one did. For an action that succeeds only once a state has been reached that shows
// nowhere else, and that counts each time (a login attempt against the server's limit), so
// it cannot be polled as waitUntil polls a condition.
bool retryUntil(const std::function<bool()> &attempt, int tries, int pauseMs);

} // namespace tv::test

// Skips the current test with a message when the shared fixtures are absent.
#define TV_REQUIRE_FIXTURES(sub)                                                               \
    do {                                                                                       \
        if (!QFileInfo::exists(::tv::test::fixturesDir() + "/" sub))                          \
            GTEST_SKIP() << "shared fixtures not found at "                                    \
                         << qPrintable(::tv::test::fixturesDir() + "/" sub);                   \
    } while (false)
