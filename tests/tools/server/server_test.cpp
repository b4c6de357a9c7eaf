// The reference servers as clients see them: every endpoint, the request log, login sessions,
// injected faults, and that files never come from outside the data folder.
#include "tests/tools/server/http_exchange.h"
#include "tests/tools/server/server_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::test::DataFolder;
using tv::test::HttpAnswer;
using tv::test::ReferenceServer;
using tv::test::send;
using tv::test::sendRaw;

// The demo data plus the lists and files the tests ask for; made once for all tests.
class ServerTest : public tv::test::ServerFixture
{
protected:
    // Runs the base setup first so that s_data exists, then adds the files these tests read. The
    // folder is shared by every test in the suite, so a test that adds files removes them again,
    // as the link test below does.
    static void SetUpTestSuite()
    {
        ServerFixture::SetUpTestSuite();
        // content/7.txt separates its entries with CRLF and all.txt with nothing, so both list
        // layouts reach the server. empty.tovi checks a zero-length download.
        const std::pair<const char *, QByteArray> files[] = {
            {"client/content/7.txt", "p01.tovi||3||x;\r\np02.tovi||1||y;\r\n"},
            {"client/content/all.txt", "a01.tovi||3||x;a02.tovi||1||y;"},
            {"client/cover_list.txt", "b01;b02;"},
            {"client/swf/3.txt", "a||cat.swf,b||dog.swf,"},
            {"download/common/toviread.dll", randomBytes(70000, 70000)},
            {"download/common/toviread.dll.sig", randomBytes(64, 64)},
            {"download/res/a01.tovi", randomBytes(300000, 300000)},
            {"download/res/swf/cat.swf", randomBytes(5000, 5000)},
            {"images/cover_image/12m.gif", randomBytes(1200, 1200)},
            {"download/res/empty.tovi", {}},
        };
        // A failed write stops the suite setup and names the path in the message.
        for (const auto &[path, content] : files)
            ASSERT_TRUE(s_data->write(QLatin1String(path), content)) << path;
    }

    // Absolute path of a file in the shared data folder, used to read the expected answer.
    QString dataFile(const QString &relative) const { return QDir(s_data->path()).filePath(relative); }
    // The base addresses end in "/", so a path that starts with "/" gives the doubled slash that
    // the programs send.
    QString client(const QString &path) const { return m_server->clientBase() + path; }
    QString download(const QString &path) const { return m_server->downloadBase() + path; }

    // Logs in through Qt's client, which sends a leading "//" as "/". The body is the answer code,
    // a positive session number, "0" or "-2", as the session test below shows.
    QByteArray login(const QString &user, const QString &password) const
    {
        return send("POST", client("/login.jsp?keynumber=" + user + "&pass=" + password
                                   + "&clientType=0"))
            .body;
    }
};

TEST_F(ServerTest, EveryEndpointAnswersAndIsLogged)
{
    // The expected body is the data file when file is set, and text otherwise. The log fields give
    // the path and query as the server records them, with the password masked.
    struct Case
    {
        bool onClient;
        QByteArray method;
        QString path;     // appended to the base address as the programs do
        QByteArray body;  // sent
        QString file;     // the expected answer is this data file ...
        QByteArray text;  // ... or this text
        QByteArray type;  // start of the expected Content-Type
        QString logPath;  // decoded path as the server received it
        QString logQuery;
    };
    // The paths use both forms the programs use, with and without a leading "/"; with the base's
    // own slash the first gives a "//" path. index=99 has no list, so it gets an empty 200 answer.
    const Case cases[] = {
        {true, "POST", "/register.jsp?keynumber=demo&pass=tovi2026&clientType=0", "agentType=toviread",
         "client/register.html", {}, "text/html; charset=utf-8", "//register.jsp",
         "keynumber=demo&pass=***&clientType=0"},
        {true, "GET", "notice_content.jsp", {}, "client/notice.html", {}, "text/html; charset=utf-8",
         "/notice_content.jsp", ""},
        {true, "POST", "update_content/getContent1.jsp?index=7", {}, "client/content/7.txt", {},
         "text/plain", "/update_content/getContent1.jsp", "index=7"},
        {true, "POST", "/update_content/getContent1.jsp", "0", "client/content/all.txt", {},
         "text/plain", "//update_content/getContent1.jsp", ""},
        {true, "POST", "update_content/getContent1.jsp?index=99", {}, {}, "", "text/plain",
         "/update_content/getContent1.jsp", "index=99"},
        {true, "POST", "/update_content/getSmallPicContent.jsp", {}, "client/cover_list.txt", {},
         "text/plain", "//update_content/getSmallPicContent.jsp", ""},
        {true, "POST", "/exit.jsp?userType=0&keynumber=demo &pass=tovi2026", {}, {}, "1", "text/plain",
         "//exit.jsp", "userType=0&keynumber=demo%20&pass=***"},
        {false, "GET", "download/common/login.jpg", {}, "download/common/login.jpg", {}, "image/jpeg",
         "/download/common/login.jpg", ""},
        {false, "GET", "/download/common/toviread.dll", {}, "download/common/toviread.dll", {},
         "application/octet-stream", "//download/common/toviread.dll", ""},
        {false, "GET", "/download/common/toviread.dll.sig", {}, "download/common/toviread.dll.sig", {},
         "application/octet-stream", "//download/common/toviread.dll.sig", ""},
        {false, "GET", "download/common/pass.dll", {}, {}, "not found\n", "text/plain",
         "/download/common/pass.dll", ""},
        {false, "GET", "download/sound//login.mp3", {}, "download/sound/login.mp3", {}, "audio/mpeg",
         "/download/sound//login.mp3", ""},
        {false, "GET", "download/sound/hello.mp3", {}, "download/sound/hello.mp3", {}, "audio/mpeg",
         "/download/sound/hello.mp3", ""},
        {false, "GET", "download/res/a01.tovi", {}, "download/res/a01.tovi", {},
         "application/octet-stream", "/download/res/a01.tovi", ""},
        {false, "GET", "download/res/empty.tovi", {}, "download/res/empty.tovi", {},
         "application/octet-stream", "/download/res/empty.tovi", ""},
        {false, "GET", "images/cover_image/12m.gif", {}, "images/cover_image/12m.gif", {}, "image/gif",
         "/images/cover_image/12m.gif", ""},
        {false, "GET", "download/res/\\swf\\cat.swf", {}, "download/res/swf/cat.swf", {},
         "application/x-shockwave-flash", "/download/res/\\swf\\cat.swf", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        const QString base = c.onClient ? m_server->clientBase() : m_server->downloadBase();
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(QFile::exists(dataFile(c.file)));
        }
        const QByteArray expected = c.file.isEmpty() ? c.text : readFile(dataFile(c.file));
        // Only the pass.dll case expects 404; every other case expects 200, the empty list
        // included.
        const int status = c.text == "not found\n" ? 404 : 200;

        // As a Qt client sees it (Qt sends a leading "//" as "/"), then byte for byte as
        // the programs write it, with the blank of exit.jsp as "%20".
        const HttpAnswer viaQt = send(c.method, base + c.path, c.body);
        EXPECT_EQ(viaQt.status, status);
        EXPECT_EQ(viaQt.body, expected);
        // The log is cleared after the Qt request, so only the raw request is left to check.
        m_server->clearLog();
        // Builds the target as the programs write it: "/register.jsp?..." becomes
        // "//register.jsp?..." and "demo " becomes "demo%20", matching logPath and logQuery.
        const QByteArray target = "/" + c.path.toUtf8().replace(" ", "%20");
        const HttpAnswer answer = sendRaw(base, c.method, target, c.body);
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, expected);
        // Content-Length must match the bytes sent, which is 0 for empty.tovi and for the empty
        // list.
        EXPECT_EQ(answer.header("content-length"), QByteArray::number(expected.size()));
        EXPECT_TRUE(answer.header("content-type").startsWith(c.type)) << answer.header("content-type").constData();
        // No case may be answered with a redirect.
        EXPECT_TRUE(answer.header("location").isEmpty());

        const auto logged = m_server->requests();
        ASSERT_EQ(logged.size(), 1);
        // The log records which of the two listeners took the request.
        EXPECT_EQ(logged[0].server, c.onClient ? "client" : "download");
        EXPECT_EQ(logged[0].method, QString::fromLatin1(c.method));
        EXPECT_EQ(logged[0].path, c.logPath);
        EXPECT_EQ(logged[0].query, c.logQuery);
        EXPECT_EQ(logged[0].body, QString::fromUtf8(c.body));
        EXPECT_GT(logged[0].time, 0);
    }
}

// content.jsp wraps the animation list for a numeric id in two "00000000" markers. An id with no
// list, or one that is not a number, gets no markers at all.
TEST_F(ServerTest, AnimationListStandsBetweenTheMarkers)
{
    const struct
    {
        QString id;
        QList<QByteArray> parts; // the answer split at "00000000"
    } cases[] = {
        {"3", {"a||cat.swf,b||dog.swf,"}},
        {"4", {}},      // no list: no markers
        {"..%2F3", {}}, // not a number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.id));
        const HttpAnswer answer =
            send("POST", client("/content.jsp?big_detail_id=" + c.id + "&commond1=1"));
        EXPECT_EQ(answer.status, 200);
        const qsizetype first = answer.body.indexOf("00000000");
        if (c.parts.isEmpty()) {
            EXPECT_EQ(first, -1) << answer.body.constData();
            continue;
        }
        ASSERT_GE(first, 0) << answer.body.constData();
        // The second marker is searched for after the first marker's 8 characters, and the list is
        // what lies between them.
        const qsizetype second = answer.body.indexOf("00000000", first + 8);
        ASSERT_GT(second, first);
        // For id 3 the text between the markers is the whole of client/swf/3.txt.
        EXPECT_EQ(answer.body.mid(first + 8, second - first - 8), c.parts.first());
    }
}

// Request lines Qt would rewrite, sent byte for byte: literal "\" and doubled "/".
TEST_F(ServerTest, RawPathFormsNameTheSameFile)
{
    const QByteArray swf = readFile(dataFile("download/res/swf/cat.swf"));
    const QByteArray targets[] = {
        "/download/res/\\swf\\cat.swf",
        "/download/res/%5Cswf%5Ccat.swf",
        "//download//res//swf/cat.swf",
        "/download\\res\\swf\\cat.swf",
    };
    // All four spellings must reach swf/cat.swf at full length: raw backslashes, %5C escapes,
    // doubled slashes and a backslash right after "download".
    for (const QByteArray &target : targets) {
        SCOPED_TRACE(target.constData());
        const HttpAnswer answer = sendRaw(m_server->downloadBase(), "GET", target);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, swf);
        EXPECT_EQ(answer.header("content-length"), QByteArray::number(swf.size()));
    }
    // The client listener normalises paths in the same way, so a raw "//login.jsp" still logs in
    // and gets a session number above 0.
    const HttpAnswer login =
        sendRaw(m_server->clientBase(), "POST", "//login.jsp?keynumber=demo&pass=tovi2026&clientType=0");
    EXPECT_GT(login.body.toInt(), 0) << login.body.constData();
}

TEST_F(ServerTest, LoginSessionsFollowLoginAndExit)
{
    // exitPath has a literal space after "demo", as the programs send it. Each step appends its
    // own password.
    const QString exitPath = "/exit.jsp?userType=0&keynumber=demo &pass=";
    enum Expect { Accepted, Refused, LoggedIn, Exit };
    const struct
    {
        QString user;
        QString password;
        Expect expect;
    } steps[] = {
        {"demo", "wrong", Refused},
        {"nobody", "tovi2026", Refused},
        {"", "", Refused},
        {"demo", "tovi2026", Accepted},
        {"demo", "tovi2026", LoggedIn},
        {"demo", "tovi%32026", LoggedIn}, // percent-encoded values are decoded
        {"demo", "wrong", Exit},          // a wrong password does not end the session
        {"demo", "tovi2026", LoggedIn},
        {"demo", "tovi2026", Exit},
        {"demo", "tovi2026", Accepted},
        {"demo", "tovi2026", LoggedIn},
        {"DEMO", "tovi2026", Refused},
    };
    // Every accepted login must bring a session number not seen before.
    QSet<QByteArray> sessions;
    // Trace: the first good login is accepted. Repeats answer "-2" until the exit with the right
    // password. After that a login is accepted again with a new number, and "DEMO" is refused
    // because ids are compared as written.
    for (const auto &step : steps) {
        SCOPED_TRACE(qPrintable(step.user + " " + step.password + " " + QString::number(step.expect)));
        // exit.jsp answers "1" whatever the password; the login steps that follow show whether the
        // session really ended.
        if (step.expect == Exit) {
            EXPECT_EQ(send("POST", client(exitPath + step.password)).body, "1");
            continue;
        }
        const QByteArray answer = login(step.user, step.password);
        switch (step.expect) {
        case Accepted:
            EXPECT_GT(answer.toInt(), 0) << answer.constData();
            EXPECT_FALSE(sessions.contains(answer)) << "session numbers are new";
            sessions.insert(answer);
            break;
        case Refused:
            EXPECT_EQ(answer, "0");
            break;
        case LoggedIn:
            EXPECT_EQ(answer, "-2");
            break;
        case Exit:
            break;
        }
    }
    // GET works too.
    EXPECT_EQ(send("GET", client("login.jsp?keynumber=demo&pass=wrong&clientType=0")).body, "0");
}

// users.txt holds one line of five space-separated fields: the user, "pbkdf2-sha256", a field not
// checked here, the salt in hex (16 bytes) and the hash in hex (32 bytes).
TEST_F(ServerTest, UsersAreStoredWithoutTheirPassword)
{
    const QByteArray users = readFile(dataFile("client/users.txt"));
    ASSERT_FALSE(users.isEmpty());
    EXPECT_FALSE(users.contains(tv::test::kDemoPassword));
    const QList<QByteArray> fields = users.trimmed().split(' ');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], tv::test::kDemoUser);
    EXPECT_EQ(fields[1], "pbkdf2-sha256");
    EXPECT_EQ(QByteArray::fromHex(fields[3]).size(), 16); // salt
    EXPECT_EQ(QByteArray::fromHex(fields[4]).size(), 32); // hash

    // A second demo folder gets another salt, so equal passwords do not show.
    const DataFolder other;
    // Both fields must differ: a new salt also changes the hash derived from the same password.
    ASSERT_TRUE(other.error().isEmpty()) << qPrintable(other.error());
    const QList<QByteArray> otherFields =
        readFile(QDir(other.path()).filePath("client/users.txt")).trimmed().split(' ');
    ASSERT_EQ(otherFields.size(), 5);
    EXPECT_NE(otherFields[3], fields[3]);
    EXPECT_NE(otherFields[4], fields[4]);
}

// Only a POST whose body is exactly "agentType=toviread" gets the page. An extra field, another
// value, an empty body or a GET get 403 and no page.
TEST_F(ServerTest, RegisterAnswersOnlyThePostedAgentType)
{
    const QByteArray page = readFile(dataFile("client/register.html"));
    const struct
    {
        QByteArray method;
        QByteArray body;
        int status;
    } cases[] = {
        {"POST", "agentType=toviread", 200},
        {"POST", "", 403},
        {"POST", "agentType=other", 403},
        {"POST", "agentType=toviread&x=1", 403},
        {"GET", "", 403},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.method + " " + c.body).constData());
        const HttpAnswer answer =
            send(c.method, client("/register.jsp?keynumber=demo&pass=tovi2026&clientType=0"), c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body == page, c.status == 200);
    }
}

// Each case sets one fault on "download/res/", fetches a01.tovi through Qt and clears the fault
// again, so no case sees the one before it.
TEST_F(ServerTest, FaultsAsAClientSeesThem)
{
    const QString file = "download/res/a01.tovi";
    const QByteArray content = readFile(dataFile(file));
    const struct
    {
        const char *spec;
        // The delay:1500 row gives Qt only 100 ms, so Qt cancels the transfer before an answer
        // arrives and reports status 0.
        int transferTimeoutMs;
        int status;
        QNetworkReply::NetworkError error;
        QByteArray body; // "*" for the file itself
        QByteArray location;
    } cases[] = {
        {"status:503", 0, 503, QNetworkReply::ServiceUnavailableError, "injected status 503\n", {}},
        {"status:404", 0, 404, QNetworkReply::ContentNotFoundError, "injected status 404\n", {}},
        {"delay:200", 0, 200, QNetworkReply::NoError, "*", {}},
        {"delay:1500", 100, 0, QNetworkReply::OperationCanceledError, {}, {}},
        {"drop", 0, 0, QNetworkReply::RemoteHostClosedError, {}, {}},
        {"empty", 0, 200, QNetworkReply::NoError, {}, {}},
        {"redirect:http://127.0.0.1:9/elsewhere/a01.tovi", 0, 302, QNetworkReply::NoError, {},
         "http://127.0.0.1:9/elsewhere/a01.tovi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        ASSERT_TRUE(m_server->setFault("download/res/", c.spec));
        const HttpAnswer answer = send("GET", download(file), {}, c.transferTimeoutMs);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.error, c.error);
        // Bodies are compared only where Qt returned one, on success or with an error status; a
        // drop or a cancel has none.
        if (c.error == QNetworkReply::NoError || c.status >= 400) {
            EXPECT_EQ(answer.body, c.body == "*" ? content : c.body);
        }
        // Only the redirect case carries a Location header, and it names the target exactly as
        // given in the spec.
        EXPECT_EQ(answer.header("location"), c.location);
        ASSERT_TRUE(m_server->clearFaults());
    }
    // With all faults cleared, the file is served whole again.
    EXPECT_EQ(send("GET", download(file)).body, content);
}

TEST_F(ServerTest, TruncateAnnouncesTheWholeLengthAndSendsAPart)
{
    const QByteArray content = readFile(dataFile("download/res/a01.tovi"));
    // The prefix need not end at a slash: "download/res/a01" matches a01.tovi by the start of its
    // name.
    ASSERT_TRUE(m_server->setFault("download/res/a01", "truncate:1000"));

    const HttpAnswer raw = sendRaw(m_server->downloadBase(), "GET", "/download/res/a01.tovi");
    EXPECT_EQ(raw.status, 200);
    // Content-Length still announces the whole file, although only the first 1000 bytes come
    // before the close.
    EXPECT_EQ(raw.header("content-length"), QByteArray::number(content.size()));
    EXPECT_EQ(raw.body, content.left(1000));

    // Qt sees at most the part that was sent. (It does not always report an error for the
    // early close: a client must compare what it got with Content-Length.)
    const HttpAnswer qt = send("GET", download("download/res/a01.tovi"));
    EXPECT_EQ(qt.header("content-length"), QByteArray::number(content.size()));
    EXPECT_LE(qt.body.size(), 1000);
    // Whatever Qt delivered must be a prefix of the file and no longer than the 1000 bytes sent.
    EXPECT_EQ(qt.body, content.left(qt.body.size()));
}

TEST_F(ServerTest, FaultRulesPrefixesCountsAndBothServers)
{
    ASSERT_TRUE(m_server->setFault("download/", "status:500"));
    ASSERT_TRUE(m_server->setFault("download/res/", "empty"));      // longer prefix wins
    ASSERT_TRUE(m_server->setFault("login.jsp", "status:502*2"));   // client server, twice only
    // Invalid specs are refused and leave the existing rule in place: the first step below still
    // gets status:500 from "download/".
    EXPECT_FALSE(m_server->setFault("download/", "explode"));
    EXPECT_FALSE(m_server->setFault("download/", "status:abc"));

    // Trace: the res file matches "download/res/" even with a doubled slash, because paths are
    // normalised before the lookup. login.jsp fails twice, with "/" and "//" alike, and the third
    // time answers normally with "0" for the wrong password.
    const struct
    {
        QString url;
        int status;
        QByteArray body;
    } steps[] = {
        {download("download/common/login.jpg"), 500, "injected status 500\n"},
        {download("/download//res/a01.tovi"), 200, ""},
        {client("/login.jsp?keynumber=demo&pass=wrong&clientType=0"), 502, "injected status 502\n"},
        {client("//login.jsp?keynumber=demo&pass=wrong&clientType=0"), 502, "injected status 502\n"},
        {client("/login.jsp?keynumber=demo&pass=wrong&clientType=0"), 200, "0"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(qPrintable(step.url));
        const HttpAnswer answer = send("POST", step.url);
        EXPECT_EQ(answer.status, step.status);
        EXPECT_EQ(answer.body, step.body);
    }
    // Control requests stay out of the log; the faulty requests are in it.
    const auto logged = m_server->requests();
    // Five steps give five entries. The setFault calls, the refused ones included, leave no entry.
    EXPECT_EQ(logged.size(), qsizetype(std::size(steps)));
    for (const auto &entry : logged)
        EXPECT_FALSE(entry.path.contains("__control"));
}

// The same suite with options added through extraArgs(): a fault given on the command line as
// prefix=spec, and a login hold of 0.
class ServerOptionsTest : public ServerTest
{
protected:
    QStringList extraArgs() const override
    {
        return {"--fault", "download/common/=status:410", "--login-hold", "0"};
    }
};

TEST_F(ServerOptionsTest, CommandLineFaultsAndLoginHold)
{
    // The command-line fault covers only "download/common/", so sound files are still served.
    EXPECT_EQ(send("GET", download("download/common/login.jpg")).status, 410);
    EXPECT_EQ(send("GET", download("download/sound/login.mp3")).status, 200);
    // With no hold time a second login is accepted at once.
    EXPECT_GT(login("demo", "tovi2026").toInt(), 0);
    // Otherwise this second login would answer "-2", as it does in the session test.
    EXPECT_GT(login("demo", "tovi2026").toInt(), 0);
}

TEST_F(ServerTest, ListensOnTheGivenPorts)
{
    QList<quint16> ports;
    // The system picks two free ports. Each probe closes at the end of its iteration, which leaves
    // its port free for the server.
    for (int i = 0; i < 2; ++i) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        ports.append(probe.serverPort());
    }
    const ReferenceServer fixed(s_data->path(), {"--client-port", QString::number(ports[0]),
                                                 "--download-port", QString::number(ports[1])});
    ASSERT_TRUE(fixed.isRunning()) << qPrintable(fixed.error());
    // The bases use the given ports and end with "/".
    EXPECT_EQ(fixed.clientBase(), QString("http://127.0.0.1:%1/").arg(ports[0]));
    EXPECT_EQ(fixed.downloadBase(), QString("http://127.0.0.1:%1/").arg(ports[1]));
    // The "/" after the base gives "//exit.jsp", as the programs send it, and the server answers
    // "1".
    EXPECT_EQ(send("POST", fixed.clientBase() + "/exit.jsp?userType=0&keynumber=x &pass=y").body, "1");
}

// A stop signal right after the start line ends the server, however soon it comes. (It used to
// come, now and then, before the servers listened, and was lost: hence the repetitions.)
TEST_F(ServerTest, StopsOnASignalRightAfterItsStartLine)
{
    // Fifty runs make it likely that a rare, very early signal is hit at least once.
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        QProcess server;
        server.start(tv::test::binDir() + "/toviread-server", {"--data", s_data->path()});
        ASSERT_TRUE(server.waitForReadyRead(20000));
        ASSERT_TRUE(server.readLine().startsWith("toviread-server client="));
        // On Unix, terminate() sends SIGTERM just after the start line. NormalExit means the
        // server ended by itself rather than being killed by the signal.
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(20000));
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    }
}

TEST_F(ServerTest, NothingIsServedFromOutsideTheDownloadTree)
{
    // The secret lives in a second temporary folder, and two links inside the data tree lead to
    // it, one to the file and one to the folder.
    const QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QByteArray secret = "secret outside the data folder";
    {
        QFile file(outside.filePath("secret.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    ASSERT_TRUE(QFile::link(outside.filePath("secret.txt"), dataFile("download/common/escape.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), dataFile("images/outside")));
    // The path of the secret relative to the data folder climbs out with ".." steps, so
    // "/download/../" followed by it would leave the tree if it were followed.
    const QString relativeSecret = QDir(s_data->path()).relativeFilePath(outside.filePath("secret.txt"));
    const QByteArray users = readFile(dataFile("client/users.txt"));

    // The targets try a plain "..", its %2e, %2f and %5c encodings, backslashes, a file outside
    // the download tree, both links, a deep climb and an encoded NUL.
    const QByteArray targets[] = {
        "/download/../client/users.txt",
        "/download/%2e%2e/client/users.txt",
        "/download/..%2fclient%2fusers.txt",
        "/images/..%5cclient%5cusers.txt",
        "/images/..\\client\\users.txt",
        "/client/users.txt",
        "/download/common/escape.txt",
        "/images/outside/secret.txt",
        "/download/../" + relativeSecret.toUtf8(),
        "/download/res/../../../../../../etc/passwd",
        "/download/common/%00login.jpg",
    };
    for (const QByteArray &target : targets) {
        SCOPED_TRACE(target.constData());
        const HttpAnswer answer = sendRaw(m_server->downloadBase(), "GET", target);
        // Either refusal status passes. What matters is that no body carries the secret, the users
        // file or a passwd line.
        EXPECT_TRUE(answer.status == 403 || answer.status == 404) << answer.status;
        EXPECT_FALSE(answer.body.contains(secret));
        EXPECT_FALSE(answer.body.contains(users));
        EXPECT_FALSE(answer.body.contains("root:"));
    }
    // The client's list endpoint must not follow ".." in its index either; it answers with an
    // empty list.
    const HttpAnswer list = send("POST", client("update_content/getContent1.jsp?index=..%2F..%2Fusers"));
    EXPECT_TRUE(list.body.isEmpty());
    // The links are removed because the whole suite shares this data folder.
    QFile::remove(dataFile("download/common/escape.txt"));
    QFile::remove(dataFile("images/outside"));
}

TEST_F(ServerTest, DemoDataHoldsPicturesSoundsAndPageCommands)
{
    // The demo picture must decode as a 307 by 105 JPEG; a PNG copy goes to the artifacts folder
    // for inspection.
    const QImage picture = QImage::fromData(readFile(dataFile("download/common/login.jpg")), "JPG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(307, 105));
    picture.save(tv::test::artifactsDir() + "/demo-login.png");

    // Each sound must be larger than 4000 bytes and begin with an ID3 tag or an MPEG frame sync,
    // that is 0xFF followed by a byte with its three high bits set.
    for (const char *sound : {"download/sound/login.mp3", "download/sound/hello.mp3"}) {
        const QByteArray mp3 = readFile(dataFile(sound));
        ASSERT_GT(mp3.size(), 4000) << sound;
        // An MPEG audio frame sync or an ID3 tag at the start.
        EXPECT_TRUE(mp3.startsWith("ID3") || (uchar(mp3[0]) == 0xff && (uchar(mp3[1]) & 0xe0) == 0xe0))
            << sound;
    }
    // The registration page must declare UTF-8 and contain each vb: page command as well as
    // document.title.
    const QString page = QString::fromUtf8(readFile(dataFile("client/register.html")));
    EXPECT_TRUE(page.contains("charset=\"utf-8\""));
    for (const char *command : {"vb:openMp3('hello.mp3')", "vb:Operate('1','book1.mp3')",
                                "vb:OperateSWF(", "vb:openWeb(", "vb:downloadALL()", "document.title"})
        EXPECT_TRUE(page.contains(QLatin1String(command))) << command;
    EXPECT_TRUE(QFileInfo(dataFile("download/res/swf")).isDir());
    EXPECT_TRUE(QFileInfo(dataFile("images/cover_image")).isDir());
}

} // namespace
