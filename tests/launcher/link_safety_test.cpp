// The launcher's link against clients that misbehave or send what a user typed: idle
// connections, "@" in a login, and download folders outside the store.
#include "tests/launcher/launcher_fixture.h"

#include "platform/link.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "tests/support/raw_http.h"
#include "tools/server/users.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tv::test {

namespace {

class LinkSafety : public LauncherFixture
{
protected:
    QString socketPath() const
    {
        return environment().value("XDG_RUNTIME_DIR") + "/toviread.frmupdate.link";
    }

    static qsizetype openDescriptors(qint64 pid)
    {
        return QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System
                                                              | QDir::NoDotAndDotDot)
            .size();
    }
};

// A connection to the launcher's link socket that sends nothing; closed with the object.
class IdleClient
{
public:
    explicit IdleClient(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        const timeval bound{5, 0}; // a full backlog must not block the test for good
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~IdleClient() { ::close(m_fd); }
    IdleClient(const IdleClient &) = delete;
    IdleClient &operator=(const IdleClient &) = delete;

    bool connected() const { return m_connected; }
    // Whether the launcher has closed its end (end of file or reset).
    bool closedByPeer() const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1)
            return false;
        char byte = 0;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int m_fd;
    bool m_connected = false;
};

TEST_F(LinkSafety, IdleConnectionsAreCappedAndDroppedAfterTheirDeadline)
{
    QProcess &launcher = startLauncherAndWait();
    const qint64 pid = launcher.processId();
    // The cover job (5 seconds after the start) has run, so no download comes in between.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/images/cover_image/d.gif").isEmpty(); },
                          30000));
    wait::waitMs(500);
    const qsizetype before = openDescriptors(pid);

    std::vector<std::unique_ptr<IdleClient>> clients;
    for (int i = 0; i < 300; ++i) {
        clients.push_back(std::make_unique<IdleClient>(socketPath()));
        ASSERT_TRUE(clients.back()->connected()) << i;
    }
    wait::waitMs(1000); // the launcher takes what it takes
    // No more than the cap are held open, however many clients come.
    EXPECT_LE(openDescriptors(pid) - before, link::kMaxWaitingConnections + 4);

    // Past the deadline every idle client has been dropped...
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto &c) { return c->closedByPeer(); });
        },
        link::kCommandDeadlineMs + 5000));
    clients.clear();
    wait::waitMs(500);
    EXPECT_LE(openDescriptors(pid), before + 4);
    // ... and the link serves commands as before.
    const qsizetype started = players().size();
    EXPECT_EQ(sendLink("runMain@@@"), 0);
    EXPECT_TRUE(waitUntil([&] { return players().size() == started + 1; }, 20000));
}

TEST_F(LinkSafety, LoginWithAtSignsEndsItsSessionWhenThePlayerDies)
{
    const QString id = "kid@home";
    const QString password = QString::fromUtf8("p@ss%40&= 中@");
    ASSERT_TRUE(data().write("client/users.txt", server::userLine(id, password).toUtf8() + '\n'));
    startLauncherAndWait();

    const QByteArray login = "//login.jsp?keynumber=" + QUrl::toPercentEncoding(id) + "&pass="
        + QUrl::toPercentEncoding(password) + "&clientType=0";
    ASSERT_GT(sendRaw(server().clientBase(), "POST", login).body.toInt(), 0);
    ASSERT_EQ(sendRaw(server().clientBase(), "POST", login).body, "-2"); // the session is held

    // As the player announces the login; its fields must not shift.
    ASSERT_EQ(sendLink("enterMain@0@" + link::field(id) + "@" + link::field(password)), 0);
    process::end(players().constLast().pid);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("//exit.jsp").isEmpty(); }, 20000));
    const LoggedRequest exit = requestsTo("//exit.jsp").constFirst();
    EXPECT_EQ(exit.query, "userType=0&keynumber=kid%40home&pass=***");

    // The exit carried the right password: the session is free again once the server has
    // handled it (the log shows a request when it arrives). A few tries, well within the
    // server's limit on login attempts.
    QByteArray answer;
    EXPECT_TRUE(retryUntil(
        [&] {
            answer = sendRaw(server().clientBase(), "POST", login).body;
            return answer.toInt() > 0;
        },
        6, 300))
        << answer.constData();
}

TEST_F(LinkSafety, OtherListsLandOnlyInFoldersBelowTheStore)
{
    ASSERT_TRUE(data().write("client/content/7.txt", "s1.mp3||0;"));
    ASSERT_TRUE(data().write("download/sound/s1.mp3", QByteArray(300, 's')));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    startLauncherAndWait();
    // A link inside the store that leads out of it.
    ASSERT_TRUE(QFile::link(outside.path(), storeRoot() + "/out"));
    const QString list = server().clientBase() + "update_content/getContent1.jsp?index=7";

    const struct
    {
        QString folder; // as the sender writes it
        QString landed; // where the file must be afterwards; "" for nowhere
    } cases[] = {
        {outside.path(), ""},                          // any folder of the user
        {"d:\\toviread\\..\\escaped", ""},             // out of the store by ".."
        {"d:\\toviread", ""},                          // the programs' own folder
        {"d:\\temp_tovi", ""},                         // beside the store
        {"d:\\toviread\\out", ""},                     // through a link
        {"d:\\toviread\\out\\deeper", ""},             // below a link
        {"d:\\toviread\\sound", storeRoot() + "/sound"},
        {"d:\\toviread\\extra", storeRoot() + "/extra"}, // made below the store
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.folder));
        server().clearLog();
        EXPECT_EQ(sendLink("downloadOther@" + list + "@sound@" + c.folder), 0);
        const bool fetched = !requestsTo("/download/sound/s1.mp3").isEmpty();
        EXPECT_EQ(fetched, !c.landed.isEmpty());
        if (!c.landed.isEmpty()) {
            EXPECT_EQ(QFileInfo(c.landed + "/s1.mp3").size(), 300);
        } else {
            // Refused before the list was even asked for.
            EXPECT_TRUE(requestsTo("/update_content/getContent1.jsp").isEmpty());
        }
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(drive() + "/escaped"));
    EXPECT_FALSE(QFileInfo::exists(storeRoot() + "/s1.mp3"));
    EXPECT_FALSE(QFileInfo::exists(drive() + "/temp_tovi/s1.mp3"));
}

} // namespace

} // namespace tv::test
