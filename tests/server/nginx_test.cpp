// The shipped nginx server block serves a data folder as the reference download server does:
// the same files for the programs' address forms, and nothing else.
#include "tests/support/nginx_server.h"
#include "tests/support/raw_http.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// Each test gets a data folder with known files, and both nginx and the reference server serve
// that same folder, so every request can be asked of both and held to the same answer.
class NginxDownloadServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // program() gives an empty path when no nginx binary is found, so the test is skipped
        // rather than failed.
        if (NginxServer::program().isEmpty())
            GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(m_data.error().isEmpty()) << qPrintable(m_data.error());
        // The files have different sizes, so a body taken from the wrong file already fails the
        // content-length check.
        ASSERT_TRUE(m_data.write("download/res/p01.tovi", randomBytes(300000, 1)));
        ASSERT_TRUE(m_data.write("download/res/swf/cat.swf", randomBytes(5000, 2)));
        ASSERT_TRUE(m_data.write("download/sound/a b.mp3", randomBytes(700, 3)));
        ASSERT_TRUE(m_data.write("images/cover_image/12m.gif", randomBytes(900, 4)));
        // The line holds "pbkdf2-sha256", the marker ServesNothingElse looks for in every answer
        // body to catch this file leaking.
        ASSERT_TRUE(m_data.write("client/users.txt", "demo pbkdf2-sha256 20000 00 00\n"));
        // The link leads out of the data folder, and ServesNothingElse expects every request for
        // it to fail.
        ASSERT_TRUE(QFile::link("/etc/passwd", m_data.path() + "/download/res/outside.tovi"));
        m_nginx = std::make_unique<NginxServer>(m_data.path());
        ASSERT_TRUE(m_nginx->isRunning()) << qPrintable(m_nginx->error());
        m_reference = std::make_unique<ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_reference->isRunning()) << qPrintable(m_reference->error());
    }

    // Gives the stored bytes that a served body must equal.
    QByteArray file(const QString &relativePath) const
    {
        return readFile(m_data.path() + "/" + relativePath);
    }

    DataFolder m_data{false};
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<ReferenceServer> m_reference;
};

// Every address form must give the stored file with status 200 and the exact length and bytes.
// Doubled slashes collapse, and a backslash after /download/res/ (raw, %5C or %5c) counts as "/".
// For example, "//download/sound//a%20b.mp3" gives "download/sound/a b.mp3".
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
        // Without this, a missing file would compare an empty body with an empty expectation.
        ASSERT_FALSE(expected.isEmpty());
        for (const QString &base : {m_nginx->base(), m_reference->downloadBase()}) {
            SCOPED_TRACE(qPrintable(base));
            // sendRaw writes the target byte for byte, so backslashes and doubled slashes reach
            // the server unchanged.
            const HttpAnswer answer = sendRaw(base, "GET", c.target);
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.header("content-length"), QByteArray::number(expected.size()));
            EXPECT_TRUE(answer.body == expected) << answer.body.size() << " bytes";
        }
    }
}

// Every target must fail with a status of 400 or more and must not leak users.txt or /etc/passwd.
// Status 0, meaning no HTTP answer, fails this check too.
TEST_F(NginxDownloadServer, ServesNothingElse)
{
    // If /etc/passwd cannot be read this is empty, and the check at the end of the loop is
    // skipped.
    const QByteArray passwd = readFile("/etc/passwd");
    const QByteArray targets[] = {
        "/client/users.txt",               // the client server's data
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
    // This second link sits inside swf, so the backslash form "\\swf\\outside.tovi" has a link to
    // reach. It is made after both servers have started.
    ASSERT_TRUE(QFile::link("/etc/passwd", m_data.path() + "/download/res/swf/outside.tovi"));
    for (const QByteArray &target : targets) {
        SCOPED_TRACE(target.constData());
        for (const QString &base : {m_nginx->base(), m_reference->downloadBase()}) {
            SCOPED_TRACE(qPrintable(base));
            const HttpAnswer answer = sendRaw(base, "GET", target);
            EXPECT_GE(answer.status, 400);
            // The marker comes from users.txt as written in SetUp.
            EXPECT_FALSE(answer.body.contains("pbkdf2-sha256"));
            if (!passwd.isEmpty())
                EXPECT_FALSE(answer.body.contains(passwd.left(16)));
        }
    }
}

} // namespace
} // namespace tv::test
