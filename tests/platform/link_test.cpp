// The link between the programs: a local socket in the user's runtime folder, one command per
// connection, answered only after the command ran; toviread-link as the client.
#include "platform/link.h"
#include "platform/runtime.h"

#include "tests/support/support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/wait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <unistd.h>

namespace tvlink = tv::link;

namespace {

// Points the runtime folder of this process (and the tools it starts) into a temp folder.
class LinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    // Runs toviread-link COMMAND while this thread's events run; its exit code.
    static int sendWithTool(const QString &command, qint64 *elapsedMs = nullptr)
    {
        QProcess tool;
        QElapsedTimer clock;
        clock.start();
        tool.start(tv::test::binDir() + "/toviread-link", {command});
        while (tool.state() != QProcess::NotRunning && clock.elapsed() < 30000)
            tv::wait::waitMs(20);
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QTemporaryDir m_runtime;
    QByteArray m_saved;
};

TEST_F(LinkTest, SocketLivesInThePrivateRuntimeFolder)
{
    EXPECT_EQ(tv::runtimeDir(), m_runtime.path());
    EXPECT_EQ(tvlink::socketPath("toviread", "frmupdate"),
              m_runtime.path() + "/toviread.frmupdate.link");
}

TEST_F(LinkTest, CommandIsAcceptedOnlyAfterItsActionRan)
{
    QStringList received;
    bool actionDone = false;
    tvlink::Server server("toviread", "frmupdate", [&](const QString &command) {
        received << command;
        tv::wait::waitMs(1500); // an action that runs events, as a download does
        actionDone = true;
    });
    ASSERT_TRUE(server.listen());

    // Arguments with blanks, line breaks and Chinese text arrive unchanged.
    const QString command = QString::fromUtf8("enterMain@0@用户 1@pa ss\r\nx");
    qint64 elapsed = 0;
    EXPECT_EQ(sendWithTool(command, &elapsed), 0);
    EXPECT_TRUE(actionDone);
    EXPECT_GE(elapsed, 1500);
    EXPECT_EQ(received, QStringList{command});
}

TEST_F(LinkTest, CommandsArriveWhileAnotherCommandRuns)
{
    // A long command (downloadOther) lets events run; a second client is served inside it.
    QStringList order;
    tvlink::Server server("toviread", "frmupdate", [&](const QString &command) {
        order << "begin " + command;
        if (command == "slow") {
            QProcess inner;
            inner.start(tv::test::binDir() + "/toviread-link", {"quick"});
            while (inner.state() != QProcess::NotRunning)
                tv::wait::waitMs(20);
            order << QString("inner exit %1").arg(inner.exitCode());
        }
        order << "end " + command;
    });
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(sendWithTool("slow"), 0);
    EXPECT_EQ(order, (QStringList{"begin slow", "begin quick", "end quick", "inner exit 0",
                                  "end slow"}));
}

TEST_F(LinkTest, NoServerMeansNotAcceptedWithinFiveSeconds)
{
    qint64 elapsed = 0;
    EXPECT_EQ(sendWithTool("runMain@@@", &elapsed), 1);
    EXPECT_LT(elapsed, 10000);

    // A server that does not answer while the client waits: the client gives up after its
    // time-out. The handler runs events until the client has ended.
    QProcess tool;
    QElapsedTimer clock;
    qint64 finishedAt = -1;
    QObject::connect(&tool, &QProcess::finished, [&] { finishedAt = clock.elapsed(); });
    tvlink::Server stuck("toviread", "frmupdate", [&](const QString &) {
        while (finishedAt < 0 && clock.elapsed() < 20000)
            tv::wait::waitMs(20);
    });
    ASSERT_TRUE(stuck.listen());
    clock.start();
    tool.start(tv::test::binDir() + "/toviread-link", {"runMain@@@"});
    while (finishedAt < 0 && clock.elapsed() < 20000)
        tv::wait::waitMs(20);
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_GE(finishedAt, 4900);
    EXPECT_LT(finishedAt, 10000);
}

TEST_F(LinkTest, ServerReplacesASocketLeftBehind)
{
    const QString path = tvlink::socketPath("toviread", "frmupdate");
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    int calls = 0;
    tvlink::Server server("toviread", "frmupdate", [&](const QString &) { ++calls; });
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(sendWithTool("x@@@"), 0);
    EXPECT_EQ(calls, 1);
}

// The peer test the server applies to every connection. Needs root to act as another user.
TEST_F(LinkTest, PeerOfAnotherUserIsRecognised)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    QTemporaryDir open;
    ASSERT_TRUE(QFile::setPermissions(open.path(), QFile::Permissions(0x7777)));
    const QByteArray path = (open.path() + "/peer").toLocal8Bit();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::chmod(path.constData(), 0777);
    ASSERT_EQ(::listen(listener, 4), 0);

    for (const uid_t uid : {uid_t(0), uid_t(65534)}) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (uid != 0 && (::setgid(65534) != 0 || ::setuid(uid) != 0))
                ::_exit(3);
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const int rc = ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
            char byte = 0;
            if (rc == 0)
                (void)::read(s, &byte, 1); // hold the connection until the parent closes it
            ::_exit(rc == 0 ? 0 : 4);
        }
        const int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        EXPECT_EQ(tvlink::peerIsSameUser(peer), uid == ::getuid()) << "uid " << uid;
        ::close(peer);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    ::close(listener);
}

} // namespace
