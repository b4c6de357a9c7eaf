// The shipped nginx server blocks: the download block serves a data folder over TLS as the
// reference download server does (the same files for the programs' address forms, and nothing
// else), its plain http server only points to https; the client block passes the programs'
// requests on to the reference client server over TLS and writes no password down.
#include "tests/support/nginx_server.h"
#include "tests/support/raw_http.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"
#include "tools/server/users.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// Fixture that runs nginx and the reference server over one shared data folder, so every request
// can be sent to both and their answers compared; every test in it is skipped where no nginx
// program is found.
class NginxDownloadServer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (NginxServer::program().isEmpty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_data.error().isEmpty()) << qPrintable(m_data.error());
        // The four served files get random contents of distinct sizes, so a wrong file or a
        // truncated body shows up in the length and byte comparisons.
        ASSERT_TRUE(m_data.write("download/res/p01.tovi", randomBytes(300000, 1)));
        ASSERT_TRUE(m_data.write("download/res/swf/cat.swf", randomBytes(5000, 2)));
        ASSERT_TRUE(m_data.write("download/sound/a b.mp3", randomBytes(700, 3)));
        ASSERT_TRUE(m_data.write("images/cover_image/12m.gif", randomBytes(900, 4)));
        // A users line whose text includes "pbkdf2-sha256"; ServesNothingElse looks for that
        // string in every answer to catch the client data leaking out.
        ASSERT_TRUE(m_data.write("client/users.txt", "demo pbkdf2-sha256 20000 00 00\n"));
        // A link inside download/res that points outside the data folder; the
        // "/download/res/outside.tovi" target must not reach its target through either server.
        ASSERT_TRUE(QFile::link("/etc/passwd", m_data.path() + "/download/res/outside.tovi"));
        // Both servers are started on the same folder only after every file is written, so each of
        // them sees the finished tree.
        m_nginx = std::make_unique<NginxServer>(m_data.path());
        ASSERT_TRUE(m_nginx->isRunning()) << qPrintable(m_nginx->error());
        m_reference = std::make_unique<ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_reference->isRunning()) << qPrintable(m_reference->error());
    }

    QByteArray file(const QString &relativePath) const
    {
        return readFile(m_data.path() + "/" + relativePath);
    }

    // nginx over https, trusting the test's CA, and the reference server over http.
    HttpAnswer fromBoth(const QByteArray &target, bool nginx) const
    {
        // The reference server is reached over plain http on its download address, while nginx is
        // reached over https with the test's CA as the only trust source.
        return nginx ? sendRaw(m_nginx->base(), "GET", target, {}, {}, m_nginx->caFile())
                     : sendRaw(m_reference->downloadBase(), "GET", target);
    }

    DataFolder m_data{false};
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<ReferenceServer> m_reference;
};

// Each address form the programs send (doubled slashes, "\" raw or percent-encoded in either case,
// an encoded space) must map to the one stored file, with the same bytes and length from both
// servers.
TEST_F(NginxDownloadServer, ServesTheProgramsAddressFormsAsStored)
{
    const struct
    {
        QByteArray target;
        QString file;
    } cases[] = {
        {"/download/res/p01.tovi", "download/res/p01.tovi"},
        {"//download/res/p01.tovi", "download/res/p01.tovi"},
        {"/download/res/\\swf\\cat.swf", "download/res/swf/cat.swf"},
        {"/download/res/%5Cswf%5Ccat.swf", "download/res/swf/cat.swf"},
        {"/download/res/%5cswf%5ccat.swf", "download/res/swf/cat.swf"},
        {"//download//res//swf/cat.swf", "download/res/swf/cat.swf"},
        {"//download/sound//a%20b.mp3", "download/sound/a b.mp3"},
        {"/images/cover_image/12m.gif", "images/cover_image/12m.gif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.constData());
        const QByteArray expected = file(c.file);
        // Guards against a vacuous pass: an empty expected file would match an empty answer body.
        ASSERT_FALSE(expected.isEmpty());
        for (const bool nginx : {true, false}) {
            SCOPED_TRACE(nginx ? "nginx" : "reference server");
            const HttpAnswer answer = fromBoth(c.target, nginx);
            EXPECT_EQ(answer.status, 200);
            if (nginx) {
                // Only nginx speaks TLS, so the HSTS header is demanded from it alone.
                EXPECT_EQ(answer.header("strict-transport-security"), "max-age=31536000");
            }
            EXPECT_EQ(answer.header("content-length"), QByteArray::number(expected.size()));
            // Compared with == rather than EXPECT_EQ so a mismatch prints the body size instead of
            // dumping up to 300000 bytes.
            EXPECT_TRUE(answer.body == expected) << answer.body.size() << " bytes";
        }
    }
}

// Any status of 400 or above counts as a refusal; the body is checked separately so that no error
// page carries users.txt or /etc/passwd contents.
TEST_F(NginxDownloadServer, ServesNothingElse)
{
    const QByteArray passwd = readFile("/etc/passwd");
    const QByteArray targets[] = {
        "/client/users.txt",               // the client server's data
        "/toviread-server.db",             // its database, hashes and sessions
        "/toviread-server.db-wal",
        "/download/../toviread-server.db",
        "/images/..%5Ctoviread-server.db",
        "/download/../client/users.txt",   // climbing out of download/
        "/download/%2e%2e/client/users.txt",
        "/download/res/outside.tovi",      // a link out of the data folder
        "/download/res/missing.tovi",
        "/download/res/",                  // no listings
        "/",
        // "\" stands for "/" only in the animations' form; anywhere else it climbs nowhere
        "/download/..%5Cclient%5Cusers.txt",
        "/download/..\\client\\users.txt",
        "/download/..%5c..%5cclient%5cusers.txt",
        "/download/%2e%2e%5Cclient%5Cusers.txt",
        "/download/..%5C..%5C..%5C..%5C..%5C..%5C..%5Cetc%5Cpasswd",
        "/download/res/\\swf\\..\\..\\..\\client\\users.txt",
        "/download/res/%5Cswf%5C..%5C..%5C..%5Cclient%5Cusers.txt",
        "/download/res/%5Cswf%5C..",
        "/download/%255C..%255Cclient%255Cusers.txt", // encoded twice
        "/download/..%255Cclient%255Cusers.txt",
        "/download/res/%255Cswf%255Ccat.swf",
        "/download/res/\\swf\\outside.tovi",   // the animations' form reaches no link either
        "/images/..%5C..%5Cclient%5Cusers.txt",
        "/images/..\\..\\client\\users.txt",
    };
    // A second outbound link, made here rather than in SetUp, placed in swf/ so the
    // "\swf\outside.tovi" target has a real link to resolve to.
    ASSERT_TRUE(QFile::link("/etc/passwd", m_data.path() + "/download/res/swf/outside.tovi"));
    for (const QByteArray &target : targets) {
        SCOPED_TRACE(target.constData());
        for (const bool nginx : {true, false}) {
            SCOPED_TRACE(nginx ? "nginx" : "reference server");
            const HttpAnswer answer = fromBoth(target, nginx);
            EXPECT_GE(answer.status, 400);
            if (nginx) {
                EXPECT_EQ(answer.header("strict-transport-security"), "max-age=31536000");
            }
            EXPECT_FALSE(answer.body.contains("pbkdf2-sha256"));
            // /etc/passwd may be unreadable, which makes it empty; then only the users.txt check
            // applies. Its first 16 bytes stand in for the whole file.
            if (!passwd.isEmpty())
                EXPECT_FALSE(answer.body.contains(passwd.left(16)));
        }
    }
}

TEST_F(NginxDownloadServer, PlainHttpOnlyPointsToHttpsAndWritesNothingDown)
{
    const HttpAnswer file = sendRaw(m_nginx->plainBase(), "GET", "/download/res/p01.tovi");
    EXPECT_EQ(file.status, 301);
    EXPECT_EQ(file.header("location"), "https://127.0.0.1/download/res/p01.tovi");
    // The 301 body must not carry the file itself; its first 64 bytes are enough to detect it.
    EXPECT_FALSE(file.body.contains(this->file("download/res/p01.tovi").left(64)));
    // A client set to http by mistake: the password it sent is not kept.
    const HttpAnswer login =
        sendRaw(m_nginx->plainBase(), "GET", "/login.jsp?keynumber=demo&pass=plainsecret");
    EXPECT_EQ(login.status, 301);
    // A password sent over plain http must appear in neither log of the download block.
    EXPECT_FALSE(readFile(m_nginx->accessLog()).contains("plainsecret"));
    EXPECT_FALSE(readFile(m_nginx->errorLog()).contains("plainsecret"));
}

TEST_F(NginxDownloadServer, SpeaksOnlyTls12AndLaterWithItsCertificate)
{
    // Without the test's CA the certificate is not trusted.
    EXPECT_EQ(sendRaw(m_nginx->base(), "GET", "/download/res/p01.tovi").status, 0);
    const QUrl url(m_nginx->base());
    // Runs openssl s_client against nginx with one protocol flag. SECLEVEL=0 lets the client
    // itself offer old protocols, so a failed handshake points at nginx refusing them.
    // -verify_return_error turns an untrusted certificate into a non-zero exit, and closing stdin
    // makes s_client quit after the handshake.
    const auto handshake = [&](const QString &version) {
        QProcess client;
        client.start("openssl", {"s_client", "-connect", QString("127.0.0.1:%1").arg(url.port()),
                                 version, "-cipher", "DEFAULT@SECLEVEL=0", "-CAfile",
                                 m_nginx->caFile(), "-verify_return_error"});
        client.closeWriteChannel();
        // A client still running after 20 s is killed and reaped, and the attempt counts as a
        // failed handshake.
        if (!client.waitForFinished(20000)) {
            client.kill();
            client.waitForFinished(2000);
            return false;
        }
        // Success needs both a normal exit and exit code 0; a crash or a refusal gives false.
        return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    };
    EXPECT_TRUE(handshake("-tls1_3"));
    EXPECT_TRUE(handshake("-tls1_2"));
    EXPECT_FALSE(handshake("-tls1_1"));
    EXPECT_FALSE(handshake("-tls1"));
}

// The client block in front of the reference client server, with the demo user.
class NginxClientServer : public testing::Test
{
protected:
    // The reference server must start first, because nginx is given its client port to forward to.
    // users.txt is opened in Append mode, so the lines already in the folder stay and "kid" is
    // added after them.
    void SetUp() override
    {
        if (NginxServer::program().isEmpty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_data.error().isEmpty()) << qPrintable(m_data.error());
        QFile users(m_data.path() + "/client/users.txt");
        ASSERT_TRUE(users.open(QIODevice::Append));
        users.write((tv::server::userLine("kid", "abc") + '\n').toUtf8());
        users.close();
        m_reference = std::make_unique<ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_reference->isRunning()) << qPrintable(m_reference->error());
        m_nginx = std::make_unique<NginxServer>(m_data.path(),
                                                quint16(QUrl(m_reference->clientBase()).port()));
        ASSERT_TRUE(m_nginx->isRunning()) << qPrintable(m_nginx->error());
    }

    // Goes through nginx's client block over https, trusting only the test's CA.
    HttpAnswer send(const QByteArray &method, const QByteArray &target,
                    const QByteArray &body = {}) const
    {
        return sendRaw(m_nginx->clientBase(), method, target, body, {}, m_nginx->caFile());
    }

    // A login through nginx from a loopback address of the test's choice; the answer's body.
    QByteArray login(const QByteArray &id, const QByteArray &password, const QString &from) const
    {
        // A GET with id and password put into the query as given, without percent-encoding; `from`
        // picks the loopback source address the request leaves from.
        return sendRaw(m_nginx->clientBase(), "GET",
                       "//login.jsp?keynumber=" + id + "&pass=" + password, {}, from,
                       m_nginx->caFile())
            .body;
    }

    DataFolder m_data;
    std::unique_ptr<ReferenceServer> m_reference;
    std::unique_ptr<NginxServer> m_nginx;
};

// Each case's answer field is a prefix of the expected body; an empty prefix accepts any body with
// status 200.
TEST_F(NginxClientServer, PassesTheProgramsRequestsOnAndLogsNoQuery)
{
    const QByteArray password = kDemoPassword;
    const struct
    {
        QByteArray method;
        QByteArray target;
        QByteArray body;
        QByteArray answer; // the body's start
    } cases[] = {
        {"GET", "//login.jsp?keynumber=demo&pass=" + password, {}, "1001"},
        {"GET", "//login.jsp?keynumber=demo&pass=wrong" + password, {}, "0"},
        {"POST", "//register.jsp?keynumber=demo&pass=" + password, "agentType=toviread", "<"},
        {"GET", "//update_content/getContent1.jsp?index=1", {}, ""},
        {"GET", "//exit.jsp?keynumber=demo%20&pass=" + password, {}, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.constData());
        const HttpAnswer answer = send(c.method, c.target, c.body);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body.startsWith(c.answer)) << answer.body.left(80).constData();
        EXPECT_EQ(answer.header("strict-transport-security"), "max-age=31536000");
    }
    // The reference server got each request as sent, doubled "/" and query included.
    ASSERT_EQ(m_reference->requests().size(), qsizetype(std::size(cases)));
    EXPECT_EQ(m_reference->requests().first().path, "//login.jsp");
    // The first request reached the reference server with its doubled "/" kept; its logged query
    // has the password replaced by "***".
    EXPECT_EQ(m_reference->requests().first().query, "keynumber=demo&pass=***");

    // The access log names each request by its path alone.
    const QByteArray log = readFile(m_nginx->clientAccessLog());
    // The quoted form demands a single leading slash and no query, so these checks fail if nginx
    // logs the raw target.
    EXPECT_TRUE(log.contains("\"GET /login.jsp HTTP/1.1\" 200")) << log.constData();
    EXPECT_TRUE(log.contains("\"POST /register.jsp HTTP/1.1\" 200")) << log.constData();
    EXPECT_TRUE(log.contains("\"GET /exit.jsp HTTP/1.1\" 200")) << log.constData();
    // All four logs, of both blocks, must hold no password, no "pass=" and no "keynumber",
    // whichever request wrote them.
    for (const QString &file : {m_nginx->clientAccessLog(), m_nginx->clientErrorLog(),
                                m_nginx->accessLog(), m_nginx->errorLog()}) {
        SCOPED_TRACE(qPrintable(file));
        const QByteArray text = readFile(file);
        EXPECT_FALSE(text.contains(password));
        EXPECT_FALSE(text.contains("pass="));
        EXPECT_FALSE(text.contains("keynumber"));
    }
}

TEST_F(NginxClientServer, WritesNoPasswordWhenTheClientServerIsGone)
{
    // Destroying the reference server leaves nginx with no upstream, so the login must end in 502.
    m_reference.reset();
    const HttpAnswer answer = send("GET", "//login.jsp?keynumber=demo&pass=" + QByteArray(kDemoPassword));
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(answer.header("strict-transport-security"), "max-age=31536000");
    for (const QString &file : {m_nginx->clientAccessLog(), m_nginx->clientErrorLog(),
                                m_nginx->accessLog(), m_nginx->errorLog()}) {
        SCOPED_TRACE(qPrintable(file));
        EXPECT_FALSE(readFile(file).contains(kDemoPassword));
    }
    // The failed request is still logged, by its path and the 502 status.
    EXPECT_TRUE(readFile(m_nginx->clientAccessLog()).contains("/login.jsp HTTP/1.1\" 502"));
}

// Behind nginx every request comes from nginx's address; the login attempts still count per
// family's address, the one nginx names in X-Forwarded-For.
TEST_F(NginxClientServer, CountsLoginAttemptsPerAddressOfTheClientsBehindIt)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(login("demo", "wrong", "127.0.0.2"), "0") << i;
    EXPECT_EQ(login("kid", "abc", "127.0.0.2"), "0");      // that address has used its ten
    // A different source address has its own count, so the same correct login succeeds from it.
    EXPECT_GT(login("kid", "abc", "127.0.0.3").toInt(), 0); // another family is not held up
}

// The certificates the refusal stories use are refused by any client that checks.
TEST(NginxCertificates, OnlyTheRightCertificateIsTrusted)
{
    if (NginxServer::program().isEmpty())
        GTEST_SKIP() << "nginx is not installed";
    // One small data folder serves every case; each case starts its own nginx on it.
    DataFolder data(false);
    ASSERT_TRUE(data.write("download/res/p01.tovi", "page"));
    const struct
    {
        NginxServer::Certificate certificate;
        int status;
    } cases[] = {
        {NginxServer::Certificate::Valid, 200},
        {NginxServer::Certificate::OtherHost, 0},
        {NginxServer::Certificate::Expired, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.certificate));
        // The third argument picks which certificate nginx presents; the CA file passed to sendRaw
        // is the same kind of trust used elsewhere.
        NginxServer nginx(data.path(), 0, c.certificate);
        ASSERT_TRUE(nginx.isRunning()) << qPrintable(nginx.error());
        // Status 0 means sendRaw got no answer, here because the TLS check failed, so only the
        // Valid certificate may produce 200.
        EXPECT_EQ(sendRaw(nginx.base(), "GET", "/download/res/p01.tovi", {}, {}, nginx.caFile())
                      .status,
                  c.status);
    }
}

} // namespace
} // namespace tv::test
