// The demo as a person runs it from a terminal: scripts/demo.sh brings up the servers, the
// launcher and, through it, the player; Ctrl-C ends every one of them, the player included,
// though the launcher starts it detached in a session of its own.
#include "tests/support/support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace tv::test::e2e {
namespace {

constexpr int kPlayerStartMs = 120000; // includes the set-up script's check of a built tree
constexpr int kStopMs = 30000;

// The processes whose program file lies under folder (a deleted one included).
QList<pid_t> programsUnder(const QString &folder)
{
    QList<pid_t> pids;
    const QString prefix = folder + '/';
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (isPid && QFile::symLinkTarget("/proc/" + entry + "/exe").startsWith(prefix))
            pids.append(pid);
    }
    return pids;
}

// Ends the demo's process group and whatever still runs from its folder when the test leaves,
// passed or failed.
struct ProgramsReaper
{
    pid_t group = 0;
    QString folder;
    ~ProgramsReaper()
    {
        if (group > 0)
            ::kill(-group, SIGKILL);
        if (!folder.isEmpty()) {
            for (const pid_t pid : programsUnder(folder))
                ::kill(pid, SIGKILL);
        }
    }
};

TEST(Demo, CtrlCEndsEveryProgramItStarted)
{
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVIREAD_BUILD_DIR", QDir(binDir() + "/..").absolutePath());
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    // A terminal's Ctrl-C goes to its foreground process group: the demo gets one of its own.
    demo.setChildProcessModifier([] { ::setpgid(0, 0); });
    demo.start("bash", {sourceDir() + "/scripts/demo.sh"});
    ASSERT_TRUE(demo.waitForStarted());

    // The demo names its drive root once the servers listen.
    static const QRegularExpression driveLine(QStringLiteral("drive root:\\s+(\\S+)/drive"));
    QByteArray output;
    ProgramsReaper reaper;
    reaper.group = static_cast<pid_t>(demo.processId());
    QElapsedTimer clock;
    clock.start();
    while (reaper.folder.isEmpty() && clock.elapsed() < kPlayerStartMs &&
           demo.state() == QProcess::Running) {
        demo.waitForReadyRead(200);
        output += demo.readAll();
        const auto match = driveLine.match(QString::fromUtf8(output));
        if (match.hasMatch())
            reaper.folder = match.captured(1);
    }
    ASSERT_FALSE(reaper.folder.isEmpty()) << output.constData();

    // The launcher installs the player into the store and starts it from there.
    const QString player = reaper.folder + "/drive/toviread/toviread.dll";
    while (clock.elapsed() < kPlayerStartMs) {
        const QList<pid_t> running = programsUnder(reaper.folder);
        const bool playerRuns = std::any_of(running.begin(), running.end(), [&](pid_t pid) {
            return QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid)).startsWith(player);
        });
        if (playerRuns)
            break;
        QThread::msleep(200);
    }
    ASSERT_FALSE(programsUnder(reaper.folder).isEmpty()) << "the player never started\n"
                                                         << (output + demo.readAll()).constData();

    ASSERT_EQ(::kill(-reaper.group, SIGINT), 0);
    ASSERT_TRUE(demo.waitForFinished(kStopMs)) << "the demo did not end on Ctrl-C";
    EXPECT_TRUE(programsUnder(reaper.folder).isEmpty())
        << "programs of the demo still run after it ended";
    EXPECT_FALSE(QDir(reaper.folder).exists()) << "the demo left its folder behind";
}

} // namespace
} // namespace tv::test::e2e
