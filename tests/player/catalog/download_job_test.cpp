// The download job of a book opening against the reference servers with the demo library, and
// the real extractor.
#include "controls/download/bkdlcontrol.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/catalog/book_download_job.h"
#include "player/content/archive_extractor.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using tv::Store;
using namespace tv::test;

// Demo book 1: five pages b1p01.tovi to b1p05.tovi.
const QString kList = "b1p01.tovi||1||1;b1p02.tovi||2||2;b1p03.tovi||3||3;b1p04.tovi||4||4;";

// Each test gets a fresh environment with the reference server, the store folders and the built
// extractor installed. m_job holds m_extractor, which is declared before it so that it is
// constructed first.
class DownloadJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_env.data().error().isEmpty()) << qPrintable(m_env.data().error());
        ASSERT_TRUE(m_env.server() && m_env.server()->isRunning());
        ASSERT_TRUE(Store::current().createFolders());
        ASSERT_TRUE(installExtractor());
        // The job downloads only while this flag is true. The tests below expect stop_download to
        // clear it.
        m_job.is_stop_download = true; // as the opening sets it
    }

    // Copies archives from the server's data into the store, as if downloaded before.
    void present(const QStringList &names)
    {
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed copy fails the
        // test but the caller goes on.
        for (const QString &name : names)
            ASSERT_TRUE(QFile::copy(m_env.data().path() + "/download/res/" + name,
                                    Store::current().res() + '/' + name));
    }

    int archiveRequests(const QString &name) const
    {
        return m_env.server()->requestsFor("/download/res/" + name);
    }

    static bool unpacked(const QString &base)
    {
        // A page counts as unpacked when its temp folder, named by the archive name without
        // ".tovi", holds 1.gif.
        return QFileInfo(Store::current().temp() + '/' + base + "/1.gif").isFile();
    }

    bool run(const QString &list)
    {
        // Splitting at each ';' leaves an empty last element after the trailing ';'. The tests
        // read m_prompted afterwards as the count of prompts played.
        return m_job.download(&m_control, list.split(u';'), 1, m_prompted, &m_player);
    }

    PlayerEnvironment m_env;
    tv::ArchiveExtractor m_extractor;
    tv::BookDownloadJob m_job{m_extractor};
    tv::bkDLControl m_control;
    tv::MediaPlayer m_player;
    qint16 m_prompted = 0;
};

// With three of the four archives already in the store, nothing is requested and no prompt plays.
// Only b1p01 and b1p02 get unpacked; b1p03 is left as an archive.
TEST_F(DownloadJob, ArchivesPresentAreOnlyUnpackedTheFirstTwo)
{
    present({"b1p01.tovi", "b1p02.tovi", "b1p03.tovi"});
    EXPECT_TRUE(run(kList));
    for (const QString name : {"b1p01.tovi", "b1p02.tovi", "b1p03.tovi", "b1p04.tovi"})
        EXPECT_EQ(archiveRequests(name), 0) << qPrintable(name);
    EXPECT_EQ(m_prompted, 0);
    EXPECT_TRUE(m_player.url().isEmpty()) << "no prompt";
    EXPECT_TRUE(unpacked("b1p01"));
    EXPECT_TRUE(unpacked("b1p02"));
    EXPECT_FALSE(QFileInfo::exists(Store::current().temp() + "/b1p03"));
    EXPECT_FALSE(m_control.isVisible());
}

TEST_F(DownloadJob, MissingArchivesAreFetchedAfterOnePromptWithTheControlShowing)
{
    present({"b1p03.tovi"});
    bool shownWhileFetching = false;
    // Polls every 5 ms whether the control is visible. The 150 ms delay on each archive keeps
    // every fetch long enough for several polls.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { shownWhileFetching |= m_control.isVisible(); });
    watch.start(5);
    ASSERT_TRUE(m_env.server()->setFault("download/res/", "delay:150"));

    EXPECT_TRUE(run(kList));
    EXPECT_EQ(m_prompted, 1);
    EXPECT_EQ(m_player.url(), Store::current().sound() + "/download.mp3");
    EXPECT_EQ(m_env.server()->requestsFor("/download/sound/download.mp3"), 1) << "one prompt";
    EXPECT_EQ(archiveRequests("b1p01.tovi"), 1);
    EXPECT_EQ(archiveRequests("b1p02.tovi"), 1);
    EXPECT_EQ(archiveRequests("b1p03.tovi"), 0);
    EXPECT_EQ(archiveRequests("b1p04.tovi"), 0) << "the walk ends after the third entry";
    EXPECT_TRUE(unpacked("b1p01"));
    EXPECT_TRUE(unpacked("b1p02"));
    EXPECT_TRUE(shownWhileFetching);
    EXPECT_FALSE(m_control.isVisible());
}

TEST_F(DownloadJob, TwoEntriesWithTheirSemicolonsVisitBothAndNothingMore)
{
    EXPECT_TRUE(run("b1p01.tovi||1||1;b1p02.tovi||2||2;"));
    EXPECT_EQ(archiveRequests("b1p01.tovi"), 1);
    EXPECT_EQ(archiveRequests("b1p02.tovi"), 1);
    EXPECT_EQ(m_env.server()->requests().size(), 3) << "two archives and the prompt";
    EXPECT_TRUE(unpacked("b1p01"));
    EXPECT_TRUE(unpacked("b1p02"));
}

TEST_F(DownloadJob, StopDuringTheFirstDownloadEndsAfterItAndItsUnpacking)
{
    ASSERT_TRUE(m_env.server()->setFault("download/res/b1p01.tovi", "delay:600"));
    // Stops 300 ms into the 600 ms delayed first fetch. The job still finishes that archive and
    // unpacks it, then returns false with the flag cleared.
    QTimer::singleShot(300, [this] { m_job.stop_download(); });
    EXPECT_FALSE(run(kList));
    EXPECT_EQ(archiveRequests("b1p01.tovi"), 1);
    EXPECT_TRUE(unpacked("b1p01"));
    EXPECT_EQ(archiveRequests("b1p02.tovi"), 0);
    EXPECT_FALSE(m_job.is_stop_download);
}

TEST_F(DownloadJob, ClearFlagAtTheStartDoesNothingButHideTheControl)
{
    m_job.stop_download();
    m_control.setVisible(true);
    EXPECT_FALSE(run(kList));
    EXPECT_TRUE(m_env.server()->requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Store::current().temp() + "/b1p01"));
    EXPECT_FALSE(m_control.isVisible());
}

TEST_F(DownloadJob, NameThatCouldLeaveTheStoreEndsTheWalk)
{
    // A name holding "..": the walk returns false before any request, and res stays empty.
    EXPECT_FALSE(run("../b1p01.tovi||1||1;b1p02.tovi||2||2;"));
    EXPECT_TRUE(m_env.server()->requests().isEmpty());
    EXPECT_EQ(filesBelow(Store::current().res()), QStringList());
}

} // namespace
