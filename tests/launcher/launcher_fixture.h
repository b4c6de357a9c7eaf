#pragma once

#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tv::test {

// One started player as the stand-in player recorded it.
struct PlayerRun
{
    qint64 pid = 0;
    QStringList arguments;
};

// The launcher under test as a real process against the reference servers: a fresh drive
// root, its own runtime folder (link socket, instance lock), no user configuration, and a
// signed stand-in player served as "download/common/toviread.dll".
class LauncherFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The data folder of the servers and the drive root of the launcher.
    DataFolder &data() { return m_data; }
    ReferenceServer &server() const { return *m_server; }
    QString drive() const { return m_temp.path() + "/drive"; }
    QString storeRoot() const { return drive() + "/toviread"; }

    // The stand-in player program, and a signature file of the program file NAME holding
    // bytes at version with the update key (or with a key the launcher does not trust).
    static QByteArray playerProgram();
    QByteArray signWithUpdateKey(const QString &name, const QByteArray &bytes,
                                 int version = 1) const;
    static QByteArray signWithOtherKey(const QString &name, const QByteArray &bytes);
    // Serves bytes as download/common/NAME with its signature (none when sig is empty).
    void serveProgram(const QString &name, const QByteArray &bytes, const QByteArray &sig);
    // Writes a file below the drive root, creating folders.
    void writeDriveFile(const QString &relativePath, const QByteArray &bytes) const;

    // Starts a launcher; it runs until the test ends (or ends itself).
    QProcess &startLauncher();
    // Starts the launcher and waits until its start-up sequence has ended (the cover list was
    // asked for) and its player has started.
    QProcess &startLauncherAndWait();

    // Sends one link command with toviread-link; its exit code.
    int sendLink(const QString &command);

    // The players started so far.
    QList<PlayerRun> players() const;
    // The requests to path, compared with runs of "/" taken as one: the addresses' doubled
    // "/" is checked on its own (exactPaths).
    QList<LoggedRequest> requestsTo(const QString &path) const;
    // The paths of the requests to one server, exactly as they arrived, in order.
    QStringList exactPaths(const QString &serverName) const;
    // Whether a launcher process shows a window (needs a display).
    static bool showsWindow(const QProcess &launcher);
    // The id of a visible window of the launcher titled title (a message box's "提示"); empty
    // when there is none.
    static QString windowTitled(const QProcess &launcher, const QString &title);
    static bool hasDisplay();

    QProcessEnvironment environment() const;
    // A variable of the launchers started afterwards, over the fixture's own.
    void setLauncherVariable(const QString &name, const QString &value);

private:
    QProcessEnvironment m_overrides;
    QTemporaryDir m_temp;
    DataFolder m_data{false};
    std::unique_ptr<ReferenceServer> m_server;
    QString m_privateKey;
    QString m_publicKey;
    std::vector<std::unique_ptr<QProcess>> m_launchers;
};

} // namespace tv::test
