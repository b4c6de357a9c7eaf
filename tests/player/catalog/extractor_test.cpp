// The extractor wrapper against the real extractor (toviread-pass as the store's pass.dll) and,
// for the command line itself, a stand-in that records its arguments.
#include "platform/settings.h"
#include "platform/store.h"
#include "player/content/archive_extractor.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using tv::ArchiveExtractor;
using tv::Store;
using namespace tv::test;

const ArchiveFiles kPageFiles{
    {"1.gif", "GIF89a page"}, {"1.mp3", "narration one"}, {"2.mp3", "two"}};

class Extractor : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Store::current().createFolders()); }

    static QString res(const QString &name) { return Store::current().res() + '/' + name; }
    static QString temp(const QString &name) { return Store::current().temp() + '/' + name; }
    QString record() const { return m_env.drive() + "/argv.txt"; }

    // Archives present in the store, each holding kPageFiles.
    static void store(const QStringList &names)
    {
        for (const QString &name : names)
            ASSERT_TRUE(writePageArchive(res(name), kPageFiles)) << qPrintable(name);
    }

    PlayerEnvironment m_env{false};
};

TEST_F(Extractor, RunsTheExtractorAsAnArgumentVectorWithTheExactSwitches)
{
    ASSERT_TRUE(installArgvRecorder(record()));
    struct Case
    {
        QString resName;
        QString folder; // the unpack folder: the name up to its first "."
    };
    // Blanks and quotes stay inside their argument: no shell ever sees the names.
    const Case cases[] = {
        {"abc.tovi", "abc"},
        {"abc", "abc"},
        {"p.01.tovi", "p"},
        {"我的 \"书\" $(x).tovi", "我的 \"书\" $(x)"},
    };
    for (const Case &c : cases) {
        QFile::remove(record());
        QFile archive(res(c.resName));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.close();
        ArchiveExtractor extractor;
        EXPECT_TRUE(extractor.unRAR(c.resName));
        const QList<QStringList> runs = recordedRuns(record());
        ASSERT_EQ(runs.size(), 1) << qPrintable(c.resName);
        EXPECT_EQ(runs.first(),
                  (QStringList{"e", "-O+", "-hp", res(c.resName), temp(c.folder) + '/'}))
            << qPrintable(runs.first().join(u'|'));
    }
}

TEST_F(Extractor, ThePasswordReachesTheExtractorOutsideItsCommandLine)
{
    // The real extractor, started through a script that records the command line it is given
    // (the one /proc/PID/cmdline shows every user) and then runs it with the same arguments.
    ASSERT_TRUE(installRecordingExtractor(record()));
    store({"abc.tovi"});
    const QString password = tv::Settings::current().archivePassword();
    ASSERT_FALSE(password.isEmpty());

    ArchiveExtractor extractor;
    EXPECT_TRUE(extractor.unRAR("abc.tovi"));
    const QList<QStringList> runs = recordedRuns(record());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first(), (QStringList{"e", "-O+", "-hp", res("abc.tovi"), temp("abc") + '/'}));
    for (const QString &argument : runs.first())
        EXPECT_FALSE(argument.contains(password)) << qPrintable(argument);
    // The archive's headers are enciphered: it unpacks only with the right password.
    EXPECT_EQ(filesBelow(temp("abc")), (QStringList{"1.gif", "1.mp3", "2.mp3"}));
    EXPECT_EQ(readFile(temp("abc/1.mp3")), QByteArray("narration one"));
    // The variable was the child's alone.
    EXPECT_FALSE(qEnvironmentVariableIsSet(ArchiveExtractor::kPasswordVariable));
}

TEST_F(Extractor, UnpackedPagesAreForTheirOwnerAlone)
{
    ASSERT_TRUE(installExtractor());
    store({"abc.tovi"});
    ArchiveExtractor extractor;
    EXPECT_TRUE(extractor.unRAR("abc.tovi"));
    EXPECT_EQ(fileMode(Store::current().temp()), 0700);
    EXPECT_EQ(fileMode(temp("abc")), 0700);
    for (const QString &name : filesBelow(temp("abc")))
        EXPECT_EQ(fileMode(temp("abc/" + name)), 0600) << qPrintable(name);
}

TEST_F(Extractor, UnpacksOnceAndOnlyWhatWasDownloaded)
{
    ASSERT_TRUE(installExtractor());
    store({"abc.tovi", "plain"});
    ArchiveExtractor extractor;

    EXPECT_TRUE(extractor.unRAR("abc.tovi"));
    EXPECT_EQ(filesBelow(temp("abc")), (QStringList{"1.gif", "1.mp3", "2.mp3"}));
    EXPECT_EQ(readFile(temp("abc/1.mp3")), QByteArray("narration one"));

    // The folder's existence means "unpacked": a removed file is not brought back.
    ASSERT_TRUE(QFile::remove(temp("abc/2.mp3")));
    EXPECT_TRUE(extractor.unRAR("abc.tovi"));
    EXPECT_FALSE(QFileInfo::exists(temp("abc/2.mp3")));

    // A name without "." unpacks into a folder of the whole name.
    EXPECT_TRUE(extractor.unRAR("plain"));
    EXPECT_EQ(filesBelow(temp("plain")), (QStringList{"1.gif", "1.mp3", "2.mp3"}));

    // Not downloaded yet: nothing happens, and a later call finds it.
    EXPECT_TRUE(extractor.unRAR("later.tovi"));
    EXPECT_FALSE(QFileInfo::exists(temp("later")));
    store({"later.tovi"});
    EXPECT_TRUE(extractor.unRAR("later.tovi"));
    EXPECT_TRUE(QFileInfo(temp("later/1.gif")).isFile());
}

TEST_F(Extractor, PassVisitsTheEntriesAfterTheFirstAndRearmsItsTimer)
{
    ASSERT_TRUE(installArgvRecorder(record()));
    store({"a.tovi", "b.tovi", "c.tovi"});
    ArchiveExtractor extractor;
    QTimer timer;
    timer.setInterval(200);

    extractor.unRARList("a.tovi||1||x;b.tovi||2||y;c.tovi||3||z;", &timer);
    QStringList visited;
    for (const QStringList &run : recordedRuns(record()))
        visited.append(QFileInfo(run.value(3)).fileName());
    EXPECT_EQ(visited, (QStringList{"b.tovi", "c.tovi"}));
    EXPECT_TRUE(timer.isActive());

    // Fewer than three elements: nothing visited, the timer stays off.
    QFile::remove(record());
    timer.stop();
    extractor.unRARList("a.tovi||1||x;b.tovi||2||y", &timer);
    extractor.unRARList("", &timer);
    EXPECT_TRUE(recordedRuns(record()).isEmpty());
    EXPECT_FALSE(timer.isActive());
}

TEST_F(Extractor, StopFlagStartsNoExtractor)
{
    ASSERT_TRUE(installArgvRecorder(record()));
    store({"a.tovi", "b.tovi", "c.tovi"});
    ArchiveExtractor extractor;
    extractor.isStop = true;
    QTimer timer;

    EXPECT_TRUE(extractor.unRAR("a.tovi"));
    extractor.unRARList("a.tovi||1||x;b.tovi||2||y;c.tovi||3||z;", &timer);
    EXPECT_FALSE(QFileInfo::exists(record()));
    EXPECT_FALSE(timer.isActive());
}

TEST_F(Extractor, DamagedArchiveLeavesNoFolderAndALaterPassUnpacksTheRepairedOne)
{
    ASSERT_TRUE(installExtractor());
    store({"a.tovi", "b.tovi"});
    // Damage b.tovi in its middle.
    QByteArray bytes = readFile(res("b.tovi"));
    ASSERT_GT(bytes.size(), 200);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    QFile damaged(res("b.tovi"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();

    ArchiveExtractor extractor;
    QTimer timer;
    const QString list = "a.tovi||1||x;b.tovi||2||y;";
    extractor.unRARList(list + "c.tovi||1||z;", &timer);
    EXPECT_FALSE(QFileInfo::exists(temp("b")));
    EXPECT_TRUE(timer.isActive()) << "a failed extraction is no error of the pass";

    store({"b.tovi"}); // downloaded again, whole
    timer.stop();
    extractor.unRARList(list + "c.tovi||1||z;", &timer);
    EXPECT_EQ(filesBelow(temp("b")), (QStringList{"1.gif", "1.mp3", "2.mp3"}));
}

TEST_F(Extractor, MissingOrHangingExtractorEndsThePassWithoutRearming)
{
    store({"a.tovi", "b.tovi", "c.tovi"});
    const QString list = "a.tovi||1||x;b.tovi||2||y;c.tovi||3||z;";
    QTimer timer;

    QFile::remove(ArchiveExtractor::program());
    ArchiveExtractor missing;
    EXPECT_FALSE(missing.unRAR("b.tovi"));
    missing.unRARList(list, &timer);
    EXPECT_FALSE(timer.isActive());

    // An extractor that never ends is ended when its time is up; the pass fails.
    ASSERT_TRUE(installHangingExtractor());
    ArchiveExtractor bounded(300);
    QElapsedTimer clock;
    clock.start();
    bounded.unRARList(list, &timer);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(QFileInfo::exists(temp("b")));
}

TEST_F(Extractor, NamesThatCouldLeaveTheStoreStartNothing)
{
    ASSERT_TRUE(installArgvRecorder(record()));
    // Archives where the hostile names point, so only the name check keeps them shut.
    ASSERT_TRUE(writePageArchive(Store::current().root() + "/x.tovi", kPageFiles));
    ASSERT_TRUE(writePageArchive(res("a/b.tovi"), kPageFiles));
    const QStringList before = filesBelow(m_env.drive());
    ArchiveExtractor extractor;
    for (const QString name : {"../x.tovi", "a/b.tovi", "a\\b.tovi", "", ".tovi", ".."})
        EXPECT_TRUE(extractor.unRAR(name)) << qPrintable(name);
    QTimer timer;
    extractor.unRARList("a.tovi||1||x;../x.tovi||1||y;a/b.tovi||1||z;;", &timer);
    EXPECT_FALSE(QFileInfo::exists(record()));
    EXPECT_EQ(filesBelow(m_env.drive()), before);
}

} // namespace
