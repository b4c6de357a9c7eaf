/*
 * Checks tv::Store, which lays everything out under a drive root. The program folders sit in
 * toviread below the drive, and a scratch folder temp_tovi sits directly on the drive.
 * Windows-style paths on the d: drive become paths below it. The tests also cover folder creation,
 * owner-only rights on temp and scratch, and hiding scratch through the drive's .hidden file.
 * Per-program version records are kept as <name>.version files in the root.
 */
#include "platform/store.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Store, FoldersMapUnderTheDriveRoot)
{
    // A final "/" on the drive is dropped, so no double slash appears in the folders.
    const tv::Store store("/drive/");
    EXPECT_EQ(store.root(), "/drive/toviread");
    EXPECT_EQ(store.res(), "/drive/toviread/res");
    EXPECT_EQ(store.sound(), "/drive/toviread/sound");
    EXPECT_EQ(store.pic(), "/drive/toviread/pic");
    EXPECT_EQ(store.temp(), "/drive/toviread/temp");
    EXPECT_EQ(store.scratch(), "/drive/temp_tovi");
}

TEST(Store, LocalPathOfOriginalPaths)
{
    const tv::Store store("/drive");
    // Only the d: letter, in either case, maps onto the drive, with or without a backslash after
    // it. Another letter keeps its path with backslashes turned into "/". A path that is already
    // local comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {R"(d:\toviread\res\a01.tovi)", "/drive/toviread/res/a01.tovi"},
        {R"(D:\temp_tovi)", "/drive/temp_tovi"},
        {"d:", "/drive"},
        {R"(d:toviread)", "/drive/toviread"},
        {R"(c:\windows)", "c:/windows"},
        {"/already/local", "/already/local"},
    };
    for (const auto &[windows, local] : cases)
        EXPECT_EQ(store.localPath(windows), local) << qPrintable(windows);
}

TEST(Store, CreatesTheFiveFoldersAndKeepsExistingFiles)
{
    QTemporaryDir drive;
    const tv::Store store(drive.path());
    ASSERT_TRUE(QDir().mkpath(store.res()));
    QFile kept(store.res() + "/a01.tovi");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("data");
    kept.close();

    // The existing a01.tovi must keep its 4 bytes, and a second call on existing folders still
    // succeeds.
    EXPECT_TRUE(store.createFolders());
    for (const QString &folder : {store.root(), store.res(), store.sound(), store.pic(), store.temp()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
    EXPECT_EQ(QFileInfo(kept.fileName()).size(), 4);
    EXPECT_TRUE(store.createFolders()); // again: nothing to do, still true
}

TEST(Store, CreateFoldersFailsWhenTheDriveIsAFile)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("drive"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file where the drive should be makes folder creation fail.
    EXPECT_FALSE(tv::Store(blocker.fileName()).createFolders());
}

TEST(Store, TempAndScratchAreForTheirOwnerAlone)
{
    QTemporaryDir drive;
    const tv::Store store(drive.path());
    // Owner rwx plus read and execute for group and others: mode 0755.
    constexpr auto kShared = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Fresh, and made earlier with wider rights: both end 0700.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        // On the second pass both folders already exist with 0755, so the calls must also narrow
        // existing rights to 0700.
        if (existing) {
            for (const QString &folder : {store.temp(), store.scratch()})
                ASSERT_TRUE(QFile::setPermissions(folder, kShared));
        }
        EXPECT_TRUE(store.createFolders());
        EXPECT_TRUE(store.createScratch());
        EXPECT_EQ(tv::test::fileMode(store.temp()), 0700);
        EXPECT_EQ(tv::test::fileMode(store.scratch()), 0700);
    }

    // A link in the scratch folder's place is neither followed nor changed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::setPermissions(elsewhere.path(), kShared));
    const tv::Store linked(drive.filePath("linked"));
    ASSERT_TRUE(QDir().mkpath(linked.drive()));
    // The scratch path is a symbolic link to a 0755 directory. createScratch refuses it and leaves
    // the target's mode at 0755.
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked.scratch()));
    EXPECT_FALSE(linked.createScratch());
    EXPECT_EQ(tv::test::fileMode(elsewhere.path()), 0755);
}

TEST(Store, ScratchIsHiddenOnceAndOtherEntriesStay)
{
    QTemporaryDir drive;
    const tv::Store store(drive.path());
    QFile hidden(drive.filePath(".hidden"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("other"); // no final line feed
    hidden.close();

    // Before the first createScratch, the name is not listed.
    EXPECT_FALSE(store.scratchHidden());
    EXPECT_TRUE(store.createScratch());
    // A second call must not list the name again.
    EXPECT_TRUE(store.createScratch());
    EXPECT_TRUE(QFileInfo(store.scratch()).isDir());
    EXPECT_TRUE(store.scratchHidden());

    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    // A line feed is added after the existing entry, and temp_tovi is then appended once.
    EXPECT_EQ(hidden.readAll(), "other\ntemp_tovi\n");
}

TEST(Store, ProgramVersionRecordsReadStrictlyAndDamagedOnesCountAsZero)
{
    QTemporaryDir drive;
    const tv::Store store(drive.path());
    ASSERT_TRUE(store.createFolders());
    const QString record = store.root() + "/toviread.dll.version";
    EXPECT_EQ(store.programVersion("toviread.dll"), 0); // no record

    // A record counts only as a positive decimal with no sign, leading zero or space, followed by
    // exactly one "\n", and no more than 2147483647 (INT_MAX); 2147483648 is one over. Anything
    // else, including an empty file and a 1 MiB run of digits, reads as 0, the same as no record.
    const std::pair<QByteArray, int> cases[] = {
        {"3\n", 3},         {"2147483647\n", 2147483647},
        {"3", 0},           {"", 0},
        {"0\n", 0},         {"-3\n", 0},
        {"03\n", 0},        {" 3\n", 0},
        {"3\r\n", 0},       {"3\n\n", 0},
        {"3\n4\n", 0},      {"2147483648\n", 0},
        {"x\n", 0},         {QByteArray(1 << 20, '7') + '\n', 0},
    };
    for (const auto &[text, version] : cases) {
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        // Only the first 20 bytes are printed, which keeps the 1 MiB case's message short.
        EXPECT_EQ(store.programVersion("toviread.dll"), version) << text.left(20).toStdString();
    }

    // Written, a record replaces the old one and belongs to its program file alone.
    EXPECT_TRUE(store.recordProgramVersion("toviread.dll", 4));
    EXPECT_TRUE(store.recordProgramVersion("pass.dll", 9));
    EXPECT_EQ(store.programVersion("toviread.dll"), 4);
    EXPECT_EQ(store.programVersion("pass.dll"), 9);
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "4\n");
    // Version 0 is refused, and the stored 4 stays.
    EXPECT_FALSE(store.recordProgramVersion("toviread.dll", 0));
    EXPECT_EQ(store.programVersion("toviread.dll"), 4);
    // A store whose root cannot be written keeps no record.
    EXPECT_FALSE(tv::Store(drive.filePath("absent")).recordProgramVersion("toviread.dll", 1));
}

} // namespace
