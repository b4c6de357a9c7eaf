// The Flash control over Ruffle, under a real display: frame control of our own movies.
#include "tools/pack/demo_movie.h"
#include "flash/ruffle_folder.h"
#include "flash/ruffle_view.h"
#include "flash/shockwave_flash.h"
#include "tests/flash/flash_testing.h"
#include "tests/support/support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tv::flash::ShockwaveFlash;

TEST(FlashControl, FrameControlOfAGeneratedMovie)
{
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    QTemporaryDir dir;
    tv::swf::DemoMovieOptions options;
    options.frames = 240;
    options.frameRate = 24;
    const QString path = dir.filePath("movie.gif");
    ASSERT_TRUE(tv::test::writeBytes(path, tv::swf::demoMovie(options)));

    ShockwaveFlash &flash = host.newControl();
    flash.setLoop(false);
    flash.setMovie(path);
    flash.setPlaying(true);
    // The frame count comes from the file's header: valid before the player has loaded it.
    EXPECT_EQ(flash.TotalFrames(), 240);
    EXPECT_TRUE(flash.error().isEmpty()) << qPrintable(flash.error());

    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000)) << qPrintable(flash.error());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() >= 10; }, 10000));
    EXPECT_TRUE(flash.IsPlaying());

    // The control stops at once; the page's reports of the frames it played meanwhile still
    // come, and its first report of a movie standing still follows them all.
    flash.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flash.IsPlaying(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.view().state().controlled && !host.view().state().playing; }, 5000));
    const int stoppedAt = flash.CurrentFrame();
    QTest::qWait(600);
    EXPECT_EQ(flash.CurrentFrame(), stoppedAt) << "the movie went on after stop";
    EXPECT_FALSE(flash.IsPlaying());

    flash.setFrameNum(40);
    EXPECT_EQ(flash.CurrentFrame(), 40);
    // Until the page reports frame 40 (41 counted from 1), reports from before may come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.view().state().frame == 41; }, 5000));
    QTest::qWait(500);
    EXPECT_EQ(flash.CurrentFrame(), 40) << "the movie moved away from the frame it was sent to";

    flash.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() > 44; }, 5000));
    EXPECT_LT(flash.CurrentFrame(), 40 + 24 * 3) << "play did not continue from frame 40";
    EXPECT_TRUE(flash.IsPlaying());

    // Without looping the movie ends on its last frame.
    flash.setFrameNum(230);
    flash.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() == 239 && !flash.IsPlaying(); }, 5000))
        << "frame " << flash.CurrentFrame();
    QTest::qWait(300);
    EXPECT_EQ(flash.CurrentFrame(), 239);
}

TEST(FlashControl, ANewControlPlaysTheNextMovieFromItsStart)
{
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    QTemporaryDir dir;
    const QString path = dir.filePath("m.gif");
    for (int frames : {50, 90}) {
        SCOPED_TRACE(frames);
        tv::swf::DemoMovieOptions options;
        options.frames = frames;
        options.frameRate = 24;
        options.variant = frames;
        ASSERT_TRUE(tv::test::writeBytes(path, tv::swf::demoMovie(options)));
        ShockwaveFlash &flash = host.newControl();
        QElapsedTimer clock;
        clock.start();
        flash.setMovie(path);
        flash.setPlaying(true);
        EXPECT_EQ(flash.TotalFrames(), frames);
        ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000)) << qPrintable(flash.error());
        // No more frames than the time since the start allows (24 per second).
        EXPECT_LE(flash.CurrentFrame(), clock.elapsed() * 24 / 1000 + 2)
            << "the movie did not start at its beginning";
    }
}

TEST(FlashControl, AFileThatIsNoMovieGivesAnEmptyPlayer)
{
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"a text", "hello, world", "not a SWF movie"},
        {"cut short", tv::swf::demoMovie({}).left(100), "cut short"},
        {"missing", {}, "cannot read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(tv::test::writeBytes(path, c.bytes));
        }
        ShockwaveFlash &flash = host.newControl();
        flash.setMovie(path);
        flash.setPlaying(true);
        EXPECT_TRUE(flash.error().contains(QLatin1String(c.reason))) << qPrintable(flash.error());
        EXPECT_EQ(flash.TotalFrames(), 0);
        EXPECT_EQ(flash.CurrentFrame(), 0);
        EXPECT_FALSE(flash.IsPlaying());
        flash.setFrameNum(5);
        flash.play();
        flash.stop();
        EXPECT_EQ(flash.CurrentFrame(), 0);
    }
}

TEST(FlashControl, SharedFixturesPlay)
{
    TV_REQUIRE_FIXTURES("swf");
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    for (const char *file : {"avm1_goto_frame2.swf", "web_packages_demo_public_logo-anim.swf",
                             "from_shumway_acid_acid-morph.swf"}) {
        SCOPED_TRACE(file);
        ShockwaveFlash &flash = host.newControl();
        flash.setMovie(tv::test::fixturesDir() + "/swf/" + file);
        flash.setPlaying(true);
        EXPECT_GE(flash.TotalFrames(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000)) << qPrintable(flash.error());
        EXPECT_TRUE(flash.error().isEmpty()) << qPrintable(flash.error());
    }
    // The ActionScript 3 movie (30 frames at 60 per second) has no frame control: its frame
    // is estimated from the playing time, and FrameNum does not move it.
    ShockwaveFlash &flash = host.newControl();
    flash.setMovie(tv::test::fixturesDir() + "/swf/from_shumway_acid_acid-morph.swf");
    flash.setLoop(false);
    flash.setPlaying(true);
    ASSERT_TRUE(flash.actionScript3());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() >= 29; }, 3000));
    flash.setFrameNum(3);
    EXPECT_EQ(flash.CurrentFrame(), 29) << "without looping the estimate stays on the last frame";
    flash.stop();
    EXPECT_FALSE(flash.IsPlaying());
}

} // namespace
