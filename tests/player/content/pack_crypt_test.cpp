// toviread-pack encrypt/decrypt as people run it: exit codes, the one-line reasons, and the
// KeyText setting in the containers it writes.
#include "tests/player/content/container_format.h"
#include "tests/support/support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Outcome of one toviread-pack run: the exit code and all standard error text, or -1 and a fixed
// text when the run times out.
struct PackRun
{
    int exitCode;
    QString stderrText;
};

class PackCryptTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // ASSERT_TRUE in a void helper returns only from this helper, not from the test, so a failed
    // open still lets the calling test carry on.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        // A missing or unreadable file reads as empty bytes, so the comparisons that follow fail
        // rather than abort.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs the packer with a controlled environment. The config path names a file the test never
    // creates, the runtime folder is private to the fixture, and the platform is offscreen.
    // TOVIREAD_KEY_TEXT is set only for a non-empty keyText and is removed otherwise, so a value
    // inherited from the caller cannot change the result.
    PackRun pack(const QStringList &args, const QString &keyText = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOVIREAD_CONFIG", path("none.ini"));
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (keyText.isEmpty())
            env.remove("TOVIREAD_KEY_TEXT");
        else
            env.insert("TOVIREAD_KEY_TEXT", keyText);
        QProcess process;
        process.setProcessEnvironment(env);
        // Relative file arguments such as "page.gif" resolve inside the fixture's folder.
        process.setWorkingDirectory(m_dir.path());
        process.start(tv::test::binDir() + "/toviread-pack", args);
        // Waits up to a minute; a timeout yields exit code -1, which no case accepts.
        if (!process.waitForFinished(60000))
            return {-1, "did not finish"};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // Fresh folders for each test, removed with the fixture.
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

TEST_F(PackCryptTest, EncryptsWithTheKeyTextSettingAndDecryptsBack)
{
    const QByteArray plain = QByteArray("picture bytes ").repeated(20000);
    writeFile("page.gif", plain);

    // The key text has five characters, which is why the pattern below expects 5 as the inner
    // count of the first trailer field.
    const PackRun encrypted = pack({"encrypt", "page.gif", "page.tovi"}, "设置的钥匙");
    EXPECT_EQ(encrypted.exitCode, 0) << qPrintable(encrypted.stderrText);
    EXPECT_TRUE(encrypted.stderrText.isEmpty()) << qPrintable(encrypted.stderrText);
    const auto parts = tv::test::readContainer(readFile("page.tovi"));
    ASSERT_TRUE(parts);
    EXPECT_TRUE(QRegularExpression("^\\d+\\|5\\|设置的钥匙").match(parts->trailerText).hasMatch())
        << qPrintable(parts->trailerText);

    // No key text in the environment here, so success shows that decrypting does not depend on
    // that setting.
    const PackRun decrypted = pack({"decrypt", "page.tovi", "back.gif"});
    EXPECT_EQ(decrypted.exitCode, 0) << qPrintable(decrypted.stderrText);
    EXPECT_EQ(readFile("back.gif"), plain);
}

TEST_F(PackCryptTest, FailuresExitWithOneLineSayingWhy)
{
    const QByteArray plain("narration");
    const QByteArray key = tv::test::patternKeyBlock(100);
    const QString fields = tv::test::fieldOf("marblecanyons640517", "!")
        + tv::test::fieldOf("/a.mp3") + tv::test::fieldOf("abcdefghij");
    // Sets the byte at offset plain.size(), the first byte after the plain data, to 1; the case
    // list expects this container to fail with "bad key length".
    QByteArray shortKey = tv::test::buildContainer(plain, key, fields + "12|4|XQDM~~~~~~");
    shortKey[plain.size()] = 1;
    writeFile("short-key.tovi", shortKey);
    // Identical apart from the lower-case marker, which must be rejected.
    writeFile("lower.tovi", tv::test::buildContainer(plain, key, fields + "12|4|xqdm~~~~~~"));
    writeFile("good.tovi", tv::test::buildContainer(plain, key, fields + "12|4|XQDM~~~~~~"));
    writeFile("plain.txt", "not a container at all");

    struct Case
    {
        QStringList args;
        QString reason;
        QString output; // must not appear
    };
    // An empty output skips the existence check; it is used where no output is named or its folder
    // cannot exist.
    const Case cases[] = {
        {{"decrypt", "missing.tovi", "out"}, "missing.tovi: file not found", "out"},
        {{"encrypt", "missing.gif", "out"}, "missing.gif: file not found", "out"},
        {{"decrypt", "plain.txt", "out"}, "length fields disagree", "out"},
        {{"decrypt", "short-key.tovi", "out"}, "bad key length", "out"},
        {{"decrypt", "lower.tovi", "out"}, "format marker is wrong", "out"},
        {{"decrypt", "good.tovi", "no/such/folder/out"}, "no/such/folder/out: write failed", ""},
        {{"encrypt", "plain.txt"}, "usage: encrypt PLAIN CONTAINER", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const PackRun run = pack(c.args);
        EXPECT_EQ(run.exitCode, 1);
        // Exactly one newline: every failure must be reported as a single line.
        EXPECT_EQ(run.stderrText.count('\n'), 1) << qPrintable(run.stderrText);
        EXPECT_TRUE(run.stderrText.startsWith("toviread-pack: ")) << qPrintable(run.stderrText);
        EXPECT_TRUE(run.stderrText.contains(c.reason)) << qPrintable(run.stderrText);
        if (!c.output.isEmpty()) {
            EXPECT_FALSE(QFile::exists(path(c.output)));
        }
    }
}

} // namespace
