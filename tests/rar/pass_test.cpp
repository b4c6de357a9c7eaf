// toviread-pass: its command line, flattening, and what it leaves behind on bad input.
#include "tests/rar/rar_testing.h"
#include "tests/support/support.h"

#include "platform/store.h"
#include "player/content/extractor_password.h"
#include "tests/mixer/scoped_variable.h"
#include "tools/pass/command_line.h"
#include "tools/pass/flat_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// Path of a RAR fixture under the shared fixtures folder.
QString fixture(const QString &name)
{
    return fixturesDir() + "/rar/" + name;
}

// Only dest (and what is in it) may exist under root after a run.
QStringList outsideDest(const QString &root, const QString &destName)
{
    // Keeps entries that are neither destName itself nor under it. The name is escaped so regex
    // characters in it match literally. For example, with "out", the entries "out" and "out/x" are
    // dropped, while "outer" and "x" are kept.
    return treeOf(root).filter(
        QRegularExpression("^(?!" + QRegularExpression::escape(destName) + "(/|$))"));
}

TEST(PassCommandLine, AcceptsThePlayersForms)
{
    struct Case
    {
        QStringList args;
        QString archive, dest, password;
    };
    // The expected dest drops the trailing separator in every accepted form. Drive-d paths are
    // expected to come back through Store::current().localPath.
    const Case cases[] = {
        {{"e", "-O+", "-hpmarblecanyons640517", "/s/res/abc.tovi", "/s/temp/abc/"},
            "/s/res/abc.tovi", "/s/temp/abc", "marblecanyons640517"},
        // Quotes kept in the arguments; the Windows escape rule turns \" into a bare ".
        {{"e", "-O+", "-hppw", "\"/s/res/abc.tovi\"", "\"/s/temp/abc\\\""}, "/s/res/abc.tovi",
            "/s/temp/abc", "pw"},
        {{"e", "-O+", "-hppw", "/s/a b.tovi", "/s/temp/a b\\"}, "/s/a b.tovi", "/s/temp/a b", "pw"},
        // The whole command as one argument, two spaces between the paths.
        {{"e -O+ -hppw \"/s/res/abc.tovi\"  \"/s/temp/abc\\\""}, "/s/res/abc.tovi", "/s/temp/abc",
            "pw"},
        {{"e", "-O+", "-hp", "/a.rar", "/d"}, "/a.rar", "/d", ""},
        {{"e", "-O+", "-hppw", "d:\\toviread\\res\\abc.tovi", "d:\\toviread\\temp\\abc\\"},
            Store::current().localPath("d:\\toviread\\res\\abc.tovi"),
            Store::current().localPath("d:\\toviread\\temp\\abc"), "pw"},
    };
    for (const Case &c : cases) {
        const auto line = pass::parseCommandLine(c.args);
        ASSERT_TRUE(line) << qPrintable(c.args.join(' '));
        EXPECT_EQ(line->archive, c.archive);
        EXPECT_EQ(line->dest, c.dest);
        EXPECT_EQ(line->password, c.password);
    }
    // The rejected forms are: no arguments, a command other than e, -O- in place of -O+, -p
    // without h, a missing destination, and one argument too many.
    const QStringList rejected[] = {
        {},
        {"x", "-O+", "-hppw", "/a.rar", "/d"},
        {"e", "-O-", "-hppw", "/a.rar", "/d"},
        {"e", "-O+", "-ppw", "/a.rar", "/d"},
        {"e", "-O+", "-hppw", "/a.rar"},
        {"e", "-O+", "-hppw", "/a.rar", "/d", "/more"},
    };
    for (const QStringList &args : rejected)
        EXPECT_FALSE(pass::parseCommandLine(args)) << qPrintable(args.join(' '));
}

TEST(PassCommandLine, ABareHpTakesThePasswordFromTheEnvironment)
{
    // The extractor password variable is set to from-env for the cases below.
    const ScopedVariable variable(kExtractorPasswordVariable, "from-env");
    const struct
    {
        QStringList args;
        QString password;
    } cases[] = {
        {{"e", "-O+", "-hp", "/a.rar", "/d"}, "from-env"},
        {{"e -O+ -hp /a.rar /d"}, "from-env"},
        // A password on the command line, as people type it, still wins.
        {{"e", "-O+", "-hppw", "/a.rar", "/d"}, "pw"},
    };
    for (const auto &c : cases) {
        const auto line = pass::parseCommandLine(c.args);
        ASSERT_TRUE(line) << qPrintable(c.args.join(' '));
        EXPECT_EQ(line->password, c.password) << qPrintable(c.args.join(' '));
    }
}

TEST(PassFlatName, KeepsTheLastComponentWhenItIsSafe)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1.gif", "1.gif"},          {"a/b/2.mp3", "2.mp3"}, {"a\\b\\3.mp3", "3.mp3"},
        {"Folder 中文/2中文.txt", "2中文.txt"}, {"..", ""},  {"a/..", ""},
        {"a/.", ""},                 {"dir/", ""},          {"", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto &[stored, flat] : cases)
        EXPECT_EQ(pass::flatName(stored), flat) << stored;
}

TEST(Pass, PlayerPathsOnDriveDAreMappedIntoTheStore)
{
    TV_REQUIRE_FIXTURES("rar/rar5-hpsw.rar");
    // The player's own form, quotes kept. stderr stays empty on success and holds one line
    // on failure.
    QTemporaryDir drive;
    QDir().mkpath(drive.path() + "/toviread/res");
    QFile::copy(fixture("rar5-hpsw.rar"), drive.path() + "/toviread/res/abc.tovi");
    // TOVIREAD_DRIVE is passed only in the child's environment, pointing drive d at the temporary
    // folder.
    const QStringList env = {"TOVIREAD_DRIVE=" + drive.path()};
    const PassRun good = runPass("\"d:\\toviread\\res\\abc.tovi\"", "\"d:\\toviread\\temp\\abc\\\"",
                                 "password", env);
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.stderrText);
    EXPECT_EQ(good.stderrText, QString());
    EXPECT_FALSE(folderFacts(drive.path() + "/toviread/temp/abc").isEmpty());

    // The wrong password goes to a different destination, so the check below shows that a failed
    // run creates no folder.
    const PassRun wrong = runPass("d:\\toviread\\res\\abc.tovi", "d:\\toviread\\temp\\xyz\\",
                                  "wrong", env);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.stderrText.count('\n'), 1) << qPrintable(wrong.stderrText);
    EXPECT_FALSE(QFileInfo::exists(drive.path() + "/toviread/temp/xyz"));
}

TEST(Pass, UnpacksWithThePasswordFromTheEnvironmentIntoAPrivateFolder)
{
    TV_REQUIRE_FIXTURES("rar/rar5-hpsw.rar");
    QTemporaryDir root;
    const QString dest = root.path() + "/abc";
    const PassRun run = runPass(fixture("rar5-hpsw.rar"), dest + "/", "",
                                {QString::fromLatin1(kExtractorPasswordVariable)
                                 + "=password"});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    const QMap<QString, FileFacts> files = folderFacts(dest);
    ASSERT_FALSE(files.isEmpty());
    // Unpacked pages are for their owner alone.
    EXPECT_EQ(fileMode(dest), 0700);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Only entries with a non-negative recorded size are checked for mode 0600.
        if (it.value().size >= 0)
            EXPECT_EQ(fileMode(dest + "/" + it.key()), 0600) << qPrintable(it.key());
    }
}

TEST(Pass, LinkEntriesWriteNothingOutsideDest)
{
    TV_REQUIRE_FIXTURES("rar/rar5-evil-symlink-traversal.rar");
    // "up" links to "..", then "up/pwned.txt" would land beside dest.
    QTemporaryDir root;
    const PassRun run
        = runPass(fixture("rar5-evil-symlink-traversal.rar"), root.path() + "/out/", "");
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_EQ(outsideDest(root.path(), "out"), QStringList());
    // Besides nothing outside out, no link of any kind may remain anywhere under root.
    for (const QString &path : treeOf(root.path()))
        EXPECT_FALSE(QFileInfo(root.path() + "/" + path).isSymLink()) << qPrintable(path);
}

TEST(Pass, OverwritesAndReplacesLinksInDestWithoutFollowingThem)
{
    TV_REQUIRE_FIXTURES("rar/rar5-crc.rar");
    QTemporaryDir root;
    const QString dest = root.path() + "/out";
    QDir().mkpath(dest);
    writeBytes(root.path() + "/victim", "keep");
    // A first run gives the good result; then one file becomes a link out of dest and
    // another a stale file.
    ASSERT_EQ(runPass(fixture("rar5-crc.rar"), dest, "").exitCode, 0);
    const QMap<QString, FileFacts> good = folderFacts(dest);
    ASSERT_FALSE(good.isEmpty());
    const QString first = good.firstKey();
    QFile::remove(dest + "/" + first);
    // The link points at victim outside dest. If extraction wrote through the link, victim would
    // lose its "keep" contents.
    ASSERT_TRUE(QFile::link(root.path() + "/victim", dest + "/" + first));
    writeBytes(dest + "/" + good.lastKey(), "stale");

    const PassRun run = runPass(fixture("rar5-crc.rar"), dest + "/", "");
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_EQ(folderFacts(dest), good);
    EXPECT_EQ(fileBytes(root.path() + "/victim"), "keep");
}

TEST(Pass, FailsCleanlyOnBadInput)
{
    TV_REQUIRE_FIXTURES("rar/rar5-hpsw.rar");
    struct Case
    {
        const char *what;
        QString archive;
        QString password;
        qint64 flipAt;   // byte to change, or -1
        qint64 cut = 0;  // bytes to take off the end
    };
    // The sizes are read from the fixtures so the mid-file damage offsets below land inside data.
    const qint64 cryptSize = QFileInfo(fixture("rar5-psw.rar")).size();
    const qint64 crcSize = QFileInfo(fixture("rar5-crc.rar")).size();
    const Case cases[] = {
        {"missing archive", fixture("no-such-archive.rar"), "password", -1},
        {"no archive at all", fixture("manifest.json"), "password", -1},
        {"wrong password, encrypted headers", fixture("rar5-hpsw.rar"), "wrong", -1},
        {"wrong password, encrypted data", fixture("rar5-psw.rar"), "wrong", -1},
        {"no password, encrypted headers", fixture("rar5-hpsw.rar"), "", -1},
        {"flipped byte in a file header", fixture("rar5-crc.rar"), "", 0x50},
        {"flipped byte in compressed data", fixture("rar5-crc.rar"), "", crcSize / 2},
        {"flipped byte in an encrypted header", fixture("rar5-hpsw.rar"), "password", 0x60},
        {"flipped byte in encrypted data", fixture("rar5-psw.rar"), "password", cryptSize / 2},
        {"cut short inside data", fixture("rar5-crc.rar"), "", -1, crcSize / 3},
        // rar5-crc.rar ends with an 8-byte end header: without it the rest still parses.
        {"cut short between headers", fixture("rar5-crc.rar"), "", -1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        QString archive = c.archive;
        // Damaged copies go to damaged.rar inside root, before the snapshot, so they count as
        // already present.
        if (c.flipAt != -1 || c.cut != 0) {
            QByteArray bytes = fileBytes(c.archive);
            bytes.chop(c.cut);
            if (c.flipAt != -1)
                bytes[c.flipAt] = static_cast<char>(bytes[c.flipAt] ^ 0x10);
            archive = root.path() + "/damaged.rar";
            writeBytes(archive, bytes);
        }
        // A second destination that exists already keeps what it had.
        const QString kept = root.path() + "/kept";
        QDir().mkpath(kept);
        writeBytes(kept + "/stest1.txt", "old");
        const QStringList before = treeOf(root.path());

        // The destination ends in a backslash. On failure it must not be created, which the tree
        // comparison checks.
        const PassRun fresh = runPass(archive, root.path() + "/out\\", c.password);
        EXPECT_EQ(fresh.exitCode, 1);
        EXPECT_EQ(fresh.stderrText.count('\n'), 1) << qPrintable(fresh.stderrText);
        // A second run into a folder that already exists must also fail and leave its old
        // stest1.txt untouched.
        const PassRun existing = runPass(archive, kept, c.password);
        EXPECT_EQ(existing.exitCode, 1);
        EXPECT_EQ(treeOf(root.path()), before) << "something was left behind";
        EXPECT_EQ(fileBytes(kept + "/stest1.txt"), "old");
    }
}

} // namespace
} // namespace tv::test
