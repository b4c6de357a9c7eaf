#include "platform/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Store, FoldersMapUnderTheDriveRoot)
{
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
    EXPECT_FALSE(tv::Store(blocker.fileName()).createFolders());
}

TEST(Store, ScratchIsHiddenOnceAndOtherEntriesStay)
{
    QTemporaryDir drive;
    const tv::Store store(drive.path());
    QFile hidden(drive.filePath(".hidden"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("other"); // no final line feed
    hidden.close();

    EXPECT_FALSE(store.scratchHidden());
    EXPECT_TRUE(store.createScratch());
    EXPECT_TRUE(store.createScratch());
    EXPECT_TRUE(QFileInfo(store.scratch()).isDir());
    EXPECT_TRUE(store.scratchHidden());

    ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
    EXPECT_EQ(hidden.readAll(), "other\ntemp_tovi\n");
}

} // namespace
