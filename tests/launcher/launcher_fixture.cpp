#include "tests/launcher/launcher_fixture.h"

#include "platform/process.h"
#include "signing/program_signature.h"
#include "signing/signature.h"
#include "platform/wait.h"
#include "tests/support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace tv::test {

void LauncherFixture::SetUp()
{
    ASSERT_TRUE(m_temp.isValid());
    ASSERT_TRUE(QDir().mkpath(m_temp.path() + "/run"));
    QFile::setPermissions(m_temp.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each test gets its own key pair: the public half reaches launchers as TOVIREAD_UPDATE_KEY,
    // and the private half signs the programs this fixture serves.
    const signature::KeyPair keys = signature::generate();
    m_privateKey = keys.privateHex;
    m_publicKey = keys.publicHex;

    const QByteArray player = playerProgram();
    ASSERT_FALSE(player.isEmpty());
    serveProgram("toviread.dll", player, signWithUpdateKey("toviread.dll", player));
    // The extractor is a shell script that does nothing and exits with 0, which is enough for the
    // launcher to run it.
    const QByteArray extractor = "#!/bin/sh\nexit 0\n";
    serveProgram("pass.dll", extractor, signWithUpdateKey("pass.dll", extractor));

    m_server = std::make_unique<ReferenceServer>(m_data.path());
    ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
}

void LauncherFixture::TearDown()
{
    // Each launcher is killed and then given up to 5 seconds to end, so no process outlives its
    // test.
    for (auto &launcher : m_launchers) {
        launcher->kill();
        launcher->waitForFinished(5000);
    }
    // Players are found through the log and not through QProcess, because the launchers start
    // them; ending them here covers players of launchers already killed.
    for (const PlayerRun &run : players())
        process::end(run.pid);
}

QByteArray LauncherFixture::playerProgram()
{
    // The player binary is looked for beside the test executable; an unreadable file gives an
    // empty array, which SetUp asserts against.
    QFile file(QCoreApplication::applicationDirPath() + "/tv_test_player");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray LauncherFixture::signWithUpdateKey(const QString &name, const QByteArray &bytes,
                                              int version) const
{
    return signature::signProgram(name, version, bytes, m_privateKey);
}

QByteArray LauncherFixture::signWithOtherKey(const QString &name, const QByteArray &bytes)
{
    return signature::signProgram(name, 1, bytes, signature::generate().privateHex);
}

void LauncherFixture::serveProgram(const QString &name, const QByteArray &bytes,
                                   const QByteArray &sig)
{
    const QString path = "download/common/" + name;
    ASSERT_TRUE(m_data.write(path, bytes));
    // The old signature is removed first, so that serving a program again with an empty sig really
    // leaves it unsigned.
    QFile::remove(m_data.path() + '/' + path + ".sig");
    if (!sig.isEmpty()) {
        ASSERT_TRUE(m_data.write(path + ".sig", sig));
    }
}

void LauncherFixture::writeDriveFile(const QString &relativePath, const QByteArray &bytes) const
{
    const QString path = drive() + '/' + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path); // a program that still runs cannot be written over
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The owner's execute bit is added after writing, so that a program file placed on the drive
    // can be started.
    file.setPermissions(file.permissions() | QFile::ExeOwner);
}

QProcessEnvironment LauncherFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVIREAD_DRIVE", drive());
    env.insert("TOVIREAD_CLIENT_SERVER", m_server->clientBase());
    env.insert("TOVIREAD_DOWNLOAD_SERVER", m_server->downloadBase());
    env.insert("TOVIREAD_UPDATE_KEY", m_publicKey);
    env.insert("TOVIREAD_CONFIG", m_temp.path() + "/absent.ini");
    env.insert("XDG_RUNTIME_DIR", m_temp.path() + "/run");
    env.insert("TOVIREAD_TEST_PLAYER_LOG", m_temp.path() + "/players.log");
    // Without DISPLAY the launcher's windows go to the offscreen platform, so tests still run on a
    // headless machine.
    if (!hasDisplay())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // Overrides are inserted last, so a value given to setLauncherVariable replaces the fixture's
    // own value for that name.
    for (const QString &name : m_overrides.keys())
        env.insert(name, m_overrides.value(name));
    return env;
}

void LauncherFixture::setLauncherVariable(const QString &name, const QString &value)
{
    m_overrides.insert(name, value);
}

QProcess &LauncherFixture::startLauncher()
{
    auto launcher = std::make_unique<QProcess>();
    launcher->setProcessEnvironment(environment());
    launcher->setProcessChannelMode(QProcess::ForwardedChannels);
    launcher->start(binDir() + "/toviread", {});
    launcher->waitForStarted(10000);
    // The process object lives on the heap, so the returned reference stays valid when the vector
    // grows; keeping it here lets TearDown kill it.
    m_launchers.push_back(std::move(launcher));
    return *m_launchers.back();
}

QProcess &LauncherFixture::startLauncherAndWait()
{
    // The counts are taken before the start, so only a new cover-list request and a new player
    // satisfy the wait.
    const qsizetype asked = requestsTo("//update_content/getSmallPicContent.jsp").size();
    const qsizetype started = players().size();
    QProcess &launcher = startLauncher();
    // The player records itself on its own time, maybe after the cover list request.
    EXPECT_TRUE(waitUntil(
        [&] {
            return requestsTo("//update_content/getSmallPicContent.jsp").size() > asked
                && players().size() > started;
        },
        30000))
        << "the launcher did not finish its start-up";
    // The launcher is returned even when the wait timed out; the EXPECT has already recorded the
    // failure.
    return launcher;
}

int LauncherFixture::sendLink(const QString &command)
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(binDir() + "/toviread-link", {command});
    // The launcher is another process, so this thread may block.
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitCode();
}

QList<PlayerRun> LauncherFixture::players() const
{
    QList<PlayerRun> runs;
    QFile log(m_temp.path() + "/players.log");
    if (!log.open(QIODevice::ReadOnly))
        return runs;
    // A line is the player's only once its end is written: what follows the last line end is
    // one still being written.
    QList<QByteArray> lines = log.readAll().split('\n');
    // For example, "a\nb\nc" splits into a, b and c, and c is dropped as unfinished; "a\nb\n"
    // splits into a, b and "", and only the empty tail is dropped.
    lines.removeLast();
    for (const QByteArray &line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        // A line is a pid followed by the arguments, separated by tabs; a first field that is not
        // a number gives pid 0.
        QStringList fields = QString::fromLocal8Bit(line).split('\t');
        runs << PlayerRun{fields.takeFirst().toLongLong(), fields};
    }
    return runs;
}

namespace {
QString collapsed(QString path)
{
    static const QRegularExpression slashes("/{2,}");
    return path.replace(slashes, "/");
}
} // namespace

QList<LoggedRequest> LauncherFixture::requestsTo(const QString &path) const
{
    QList<LoggedRequest> found;
    for (const LoggedRequest &r : m_server->requests()) {
        // For example, "//update_content/x" and "/update_content/x" both collapse to
        // "/update_content/x" and so match each other.
        if (collapsed(r.path) == collapsed(path))
            found << r;
    }
    return found;
}

QStringList LauncherFixture::exactPaths(const QString &serverName) const
{
    QStringList paths;
    for (const LoggedRequest &r : m_server->requests()) {
        // No collapsing is done here, so a doubled "/" shows exactly as it arrived.
        if (r.server == serverName)
            paths << r.method + ' ' + r.path;
    }
    return paths;
}

bool LauncherFixture::hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

bool LauncherFixture::showsWindow(const QProcess &launcher)
{
    QProcess search;
    search.start("xdotool",
                 {"search", "--onlyvisible", "--pid", QString::number(launcher.processId())});
    search.waitForFinished(5000);
    // xdotool exits with 0 and prints window ids only when the pid has at least one visible
    // window, so both conditions are required.
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

QString LauncherFixture::windowTitled(const QProcess &launcher, const QString &title)
{
    QProcess search;
    search.start("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                             QString::number(launcher.processId()), "--name",
                             '^' + title + '$'});
    search.waitForFinished(5000);
    if (search.exitCode() != 0)
        return {};
    // Only the first of possibly several matching window ids is returned.
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n').first().trimmed();
}

} // namespace tv::test
