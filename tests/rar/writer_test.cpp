// Archives made by toviread-pack rar read back, by our extractor and by unar.
#include "tests/rar/rar_testing.h"
#include "tests/support/support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

class Writer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_source = m_root.path() + "/source";
        QDir().mkpath(m_source);
        // Empty, one byte, a whole number of AES blocks, large, and a Chinese name.
        const std::pair<QString, QByteArray> files[] = {
            {"empty.mp3", {}},
            {"one.mp3", "x"},
            {"aligned.gif", randomBytes(4096, 0x70766)},
            {"1.gif", randomBytes(5 * 1024 * 1024 + 7, 0x70766)},
            {QString::fromUtf8("说明.txt"), QString::fromUtf8("小熊的故事").toUtf8()},
        };
        for (const auto &[name, bytes] : files) {
            writeBytes(m_source + "/" + name, bytes);
            m_paths << m_source + "/" + name;
        }
    }

    QTemporaryDir m_root;
    QString m_source;
    QStringList m_paths;
};

TEST_F(Writer, RoundTripsThroughOurExtractorAndUnar)
{
    // The password comes from the ArchivePassword setting when none is given.
    const QString password = QString::fromUtf8("页 password 1");
    const QString archive = m_root.path() + "/page.tovi";
    ASSERT_EQ(runTool("toviread-pack", QStringList{"rar", archive} + m_paths,
                      {"TOVIREAD_ARCHIVE_PASSWORD=" + password}),
              0);
    const QMap<QString, FileFacts> expected = folderFacts(m_source);

    const PassRun run = runPass(archive, m_root.path() + "/ours\\", password);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_EQ(folderFacts(m_root.path() + "/ours"), expected);

    EXPECT_EQ(runPass(archive, m_root.path() + "/wrong", "page password 1").exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(m_root.path() + "/wrong"));

    const QString unar = QStandardPaths::findExecutable("unar");
    if (unar.isEmpty())
        GTEST_SKIP() << "unar not installed (scripts/setup.sh installs it)";
    ASSERT_EQ(
        runTool(unar, {"-q", "-f", "-D", "-p", password, "-o", m_root.path() + "/unar", archive}),
        0);
    EXPECT_EQ(folderFacts(m_root.path() + "/unar"), expected);
}

TEST_F(Writer, PasswordOptionAndRefusals)
{
    const QString archive = m_root.path() + "/a.rar";
    ASSERT_EQ(
        runTool("toviread-pack", QStringList {"rar", archive, m_paths[1], "--password", "p"}), 0);
    EXPECT_EQ(runPass(archive, m_root.path() + "/out", "p").exitCode, 0);
    EXPECT_EQ(folderFacts(m_root.path() + "/out").keys(), QStringList{"one.mp3"});

    // A missing input file makes no archive, not even a partial one.
    const QString failed = m_root.path() + "/b.rar";
    EXPECT_NE(runTool("toviread-pack", {"rar", failed, m_paths[1], m_root.path() + "/none"}), 0);
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.rar"});
}

TEST_F(Writer, NoTwoFilesOrArchivesShareAKeyStream)
{
    // The same content twice in one archive, and the same archive made twice: with a fresh
    // IV per file and a fresh salt per archive no stretch of ciphertext repeats.
    const QByteArray content = randomBytes(4096, 0x70766);
    writeBytes(m_source + "/a.gif", content);
    writeBytes(m_source + "/b.gif", content);
    const QString first = m_root.path() + "/1.rar", second = m_root.path() + "/2.rar";
    for (const QString &archive : {first, second})
        ASSERT_EQ(
            runTool("toviread-pack",
                {"rar", archive, m_source + "/a.gif", m_source + "/b.gif", "--password", "p"}),
            0);
    const QByteArray one = fileBytes(first), two = fileBytes(second);
    ASSERT_GT(one.size(), 2 * content.size());
    for (qsizetype at = 0; at + 64 <= one.size(); at += 64) {
        const QByteArray piece = one.mid(at, 64);
        EXPECT_EQ(one.indexOf(piece, at + 64), -1) << "repeats at " << at;
        EXPECT_EQ(two.indexOf(piece), -1) << "both archives hold the bytes at " << at;
    }
}

} // namespace
} // namespace tv::test
