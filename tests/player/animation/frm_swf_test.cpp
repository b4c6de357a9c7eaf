// The animation window against the reference servers: start timing, the list cache, the
// list's edges, the end of movies, auto-play, buffering, mute and volume on a null sink.
#include "tests/player/animation/animation_fixture.h"

#include "controls/cpv_slider.h"
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "flash/shockwave_flash.h"
#include "platform/store.h"
#include "tests/mixer/pactl.h"
#include "tests/support/support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace tv::test {
namespace {

using AnimationWindow = AnimationWindowTest;

TEST_F(AnimationWindow, TheFirstStartComesOneSecondAfterShowingAndPlaysTheChosenMovie)
{
    programValues().animationControls = 1;
    // Taken before the window opens, so the delay measured below covers the whole start.
    const qint64 shown = QDateTime::currentMSecsSinceEpoch();
    frmSWF &w = openWindow(1, 7, "demo_green.swf");
    // At 600 ms the one-second delay has not passed, so no list request may exist yet.
    QTest::qWait(600);
    EXPECT_EQ(listRequests(7), 0) << "the list was asked for before the first second was over";
    ASSERT_TRUE(waitUntil([&] { return listRequests(7) == 1; }, 5000));
    const qint64 asked = server().requests().constLast().time;
    // 950 ms leaves 50 ms of slack against the one-second delay.
    EXPECT_GE(asked - shown, 950);
    ASSERT_TRUE(waitForMovie()) << qPrintable(w.Flash()->error());
    EXPECT_EQ(w.is_display_percent, 1);
    // List 7 holds three movies, so the last index is 2.
    EXPECT_EQ(w.playList().size(), 4);
    EXPECT_EQ(w.lastIndex(), 2);
    EXPECT_EQ(w.Flash()->TotalFrames(), 60);
    EXPECT_EQ(w.cpvSlider2()->max(), 60);
    EXPECT_TRUE(w.jcbutton3()->isEnabled());
    EXPECT_TRUE(w.Timer2()->isActive());
    EXPECT_TRUE(w.mm_checkbox1()->isVisible());
    // The movie was downloaded, decoded into the fixed plain file, and the next one fetched ahead.
    EXPECT_EQ(movieRequests("demo_green.swf"), 1);
    EXPECT_TRUE(QFileInfo::exists(Store::current().pic() + "/m.gif"));
    // The next movie in the list is fetched ahead into the res folder.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(Store::current().res() + "/demo_blue.swf"); }));
    EXPECT_EQ(movieRequests("demo_red.swf"), 0) << "only the next animation is fetched ahead";
    ASSERT_TRUE(waitUntil([&] { return w.cpvSlider2()->value() > 0; }, 5000))
        << "the progress slider does not follow the movie";

    // A picture of the window with a movie playing, for people to look at.
    const QString folder = artifactsDir() + "/animation";
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/frm_swf.png");
}

TEST_F(AnimationWindow, AListIsFetchedOncePerRunAndOnlyForIds7To50)
{
    {
        frmSWF first;
        first.InitSWFLength(7);
        EXPECT_EQ(first.lastIndex(), 2);
    }
    frmSWF second;
    second.InitSWFLength(7);
    EXPECT_EQ(second.lastIndex(), 2);
    EXPECT_EQ(listRequests(7), 1) << "the second window asked again";

    // Ids outside 7 to 50 give an empty list and last index -2 without any request, as the check
    // on every logged query below confirms.
    for (int id : {6, 0, -3, 51, 32767}) {
        SCOPED_TRACE(id);
        frmSWF w;
        w.InitSWFLength(id);
        EXPECT_TRUE(w.playList().isEmpty());
        EXPECT_EQ(w.lastIndex(), -2);
    }
    for (const LoggedRequest &request : server().requests())
        EXPECT_EQ(request.query, "big_detail_id=7&commond1=1");
}

TEST_F(AnimationWindow, AnAnswerWithoutMarkersLeavesAnEmptyListAndTheEdgeMessages)
{
    // List 8 does not exist: the server answers without the markers.
    frmSWF &w = openWindow(0, 8, "demo_red.swf");
    ASSERT_TRUE(waitForMovie());
    EXPECT_TRUE(w.playList().isEmpty());
    EXPECT_EQ(w.lastIndex(), -2);
    // With an empty list, next and previous both keep position 0. They show the last-item and
    // first-item messages, which the fixture's box closer answers.
    w.next();
    EXPECT_EQ(programValues().animationPosition, 0);
    w.previous();
    EXPECT_EQ(programValues().animationPosition, 0);
    EXPECT_EQ(messages(), QStringList({"已经是最后一个", "已经是第一个"}));
    // Nothing was kept: the next window asks again.
    frmSWF again;
    // An empty answer is not cached, so this window asks for list 8 a second time.
    again.InitSWFLength(8);
    EXPECT_EQ(listRequests(8), 2);
}

TEST_F(AnimationWindow, PreviousAtTheStartAndNextAtTheEndKeepThePosition)
{
    programValues().animationControls = 1;
    frmSWF &w = openWindow(0, 7, "demo_red.swf");
    ASSERT_TRUE(waitForMovie());
    // At position 0, previous keeps the position and stops the progress timer.
    w.previous();
    EXPECT_EQ(programValues().animationPosition, 0);
    EXPECT_FALSE(w.Timer2()->isActive());

    // Position 2 is the last index of list 7, so next must stay there.
    programValues().animationPosition = 2;
    w.Timer2()->start();
    w.next();
    EXPECT_EQ(programValues().animationPosition, 2);
    EXPECT_FALSE(w.Timer2()->isActive());
    EXPECT_EQ(messages(), QStringList({"已经是第一个", "已经是最后一个"}));

    // Next from the middle starts the following movie.
    programValues().animationPosition = 1;
    w.next();
    EXPECT_EQ(programValues().animationPosition, 2);
    ASSERT_TRUE(waitForMovie());
    // The move shows no new message; the count is still the two from before.
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(AnimationWindow, AMovieOf20FramesOrFewerEndsAtTheFirstTick)
{
    addMovie("short.swf", 20, 2); // ten seconds long, yet ended from the start
    addList(9, "a||short.swf,");
    programValues().animationControls = 1;
    frmSWF &w = openWindow(0, 9, "short.swf");
    // Auto-play off before the first start: the end only stops the movie.
    QTest::mouseClick(w.mm_checkbox1(), Qt::LeftButton);
    EXPECT_EQ(w.autoPlay(), 0);
    EXPECT_EQ(w.mm_checkbox1()->caption(), "自动播放: 关");
    ASSERT_TRUE(waitForMovie());
    flash::ShockwaveFlash *player = w.Flash();
    // 20 frames at 2 per second would last 10 seconds. The end handling stops the movie within 2.5
    // seconds, in which only about 5 frames pass.
    ASSERT_TRUE(waitUntil([&] { return !w.Flash()->IsPlaying(); }, 2500));
    EXPECT_LT(w.Flash()->CurrentFrame(), 10) << "stopped long before its last frame";
    // The same player object means no other movie was started.
    EXPECT_EQ(w.Flash(), player) << "no other movie started";
    EXPECT_EQ(programValues().animationPosition, 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AnimationWindow, WithTheControlsFlagOffThereIsNoSwitchAndNoEndHandling)
{
    addMovie("short.swf", 20, 2);
    addList(9, "a||short.swf,b||other.swf,");
    programValues().animationControls = 0;
    frmSWF &w = openWindow(0, 9, "short.swf");
    ASSERT_TRUE(waitForMovie());
    // With the controls flag at 0, the auto-play box stays hidden and the end-tracking timer never
    // starts.
    EXPECT_FALSE(w.mm_checkbox1()->isVisible());
    EXPECT_FALSE(w.Timer2()->isActive());
    EXPECT_EQ(w.cpvSlider2()->max(), 10) << "the progress slider keeps its designed range";
    // Longer than the 2.5 seconds in which the short movie was stopped in the test above.
    QTest::qWait(2500);
    EXPECT_TRUE(w.Flash()->IsPlaying()) << "the movie was stopped as ended";
    EXPECT_EQ(programValues().animationPosition, 0);
}

TEST_F(AnimationWindow, WithAutoPlayTheNextMovieStartsWhenOneEnds)
{
    // At 24 frames per second, one.swf ends after 1.25 seconds; the 33 frames of two.swf tell the
    // two movies apart.
    addMovie("one.swf", 30, 24);
    addMovie("two.swf", 33, 24);
    addList(9, "a||one.swf,b||two.swf,");
    programValues().animationControls = 1;
    frmSWF &w = openWindow(0, 9, "one.swf");
    ASSERT_TRUE(waitForMovie());
    ASSERT_EQ(w.autoPlay(), 1);
    ASSERT_TRUE(waitUntil([&] { return w.Flash() && w.Flash()->TotalFrames() == 33; }, 5000));
    EXPECT_EQ(programValues().animationPosition, 1);
    ASSERT_TRUE(waitForMovie());
    // At the end of the list: the message, and tracking stops.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }, 5000));
    EXPECT_EQ(messages(), QStringList({"已经是最后一个"}));
    EXPECT_EQ(programValues().animationPosition, 1);
    EXPECT_FALSE(w.Timer2()->isActive());
}

TEST_F(AnimationWindow, TheBufferingLabelShowsTheDownloadsProgress)
{
    // The fraction is rounded to whole percent: 0.456 is 45.6, shown as 46.
    EXPECT_EQ(frmSWF::bufferingText(0.456), "正在缓冲:46%");
    EXPECT_EQ(frmSWF::bufferingText(0), "正在缓冲:0%");
    EXPECT_EQ(frmSWF::bufferingText(1), "正在缓冲:100%");

    addMovie("big.swf", 2000, 24);
    addList(9, "a||big.swf,");
    // The download of big.swf is held back 1.5 seconds so the label has time to show.
    ASSERT_TRUE(server().setFault("download/res/swf/big.swf", "delay:1500"));
    frmSWF &w = openWindow(0, 9, "big.swf");
    // The start waits inside the download: watch the label from a timer, which runs there too.
    bool shown = false;
    bool buttonsOffWhileShown = true;
    QTimer watch;
    // Every 20 ms, samples whether the label is visible and whether the play button is disabled at
    // that moment.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w.lblProg()->isVisible()) {
            shown = true;
            buttonsOffWhileShown = buttonsOffWhileShown && !w.jcbutton3()->isEnabled();
        }
    });
    watch.start(20);
    ASSERT_TRUE(waitForMovie());
    watch.stop();
    EXPECT_TRUE(shown) << "the label was not shown while buffering";
    EXPECT_TRUE(buttonsOffWhileShown) << "buttons stay disabled during a start";
    EXPECT_FALSE(w.lblProg()->isVisible());
    // After the start the label is hidden but keeps its last text of 100%.
    EXPECT_EQ(w.lblProg()->text(), "正在缓冲:100%");
    EXPECT_TRUE(w.jcbutton3()->isEnabled());
}

TEST_F(AnimationWindow, UnsafeNamesAndEntriesWithoutAFileNamePlayNothing)
{
    addList(9, "a||../secret.swf,b,c||demo_red.swf,");
    // The starting name itself is the unsafe one. The window ends with an empty player and an
    // error, and it requests nothing for that name.
    frmSWF &w = openWindow(0, 9, "../secret.swf");
    // Done when the start is over: the percent flag is 1 and the buttons are enabled again.
    ASSERT_TRUE(waitUntil([&] { return w.is_display_percent == 1 && w.jcbutton3()->isEnabled(); }, 5000));
    EXPECT_FALSE(w.Flash()->error().isEmpty());
    EXPECT_EQ(w.Flash()->TotalFrames(), 0);
    EXPECT_EQ(movieRequests("secret.swf"), 0);
    // The entry without a file name: an empty player too, and nothing asked for.
    w.next();
    EXPECT_EQ(programValues().animationPosition, 1);
    EXPECT_EQ(w.Flash()->TotalFrames(), 0);
    w.next();
    ASSERT_TRUE(waitForMovie());
    EXPECT_EQ(w.Flash()->TotalFrames(), 60);
    // Only the list and demo_red.swf reached the server.
    EXPECT_EQ(server().requests().size(), 2) << "the list and demo_red.swf, nothing else";
}

TEST_F(AnimationWindow, PauseAndPlaySwapTheirButtonsAndDriveTheMovie)
{
    frmSWF &w = openWindow(0, 7, "demo_red.swf");
    ASSERT_TRUE(waitForMovie());
    EXPECT_FALSE(w.jcbplay(1)->isVisible());
    // Button 0 pauses: it hides itself, shows button 1 and stops the movie. Button 1 does the
    // reverse.
    w.clickPlay(0);
    EXPECT_FALSE(w.jcbplay(0)->isVisible());
    EXPECT_TRUE(w.jcbplay(1)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !w.Flash()->IsPlaying(); }, 3000));
    w.clickPlay(1);
    EXPECT_TRUE(w.jcbplay(0)->isVisible());
    EXPECT_FALSE(w.jcbplay(1)->isVisible());
    ASSERT_TRUE(waitUntil([&] { return w.Flash()->IsPlaying(); }, 3000));
}

TEST_F(AnimationWindow, MuteAndVolumeReachTheSoundOutput)
{
    frmSWF &w = openWindow(0, 7, "demo_red.swf");
    // Maps a slider value from 0 to 100 onto 0 to 65535, then rescales that to 65536 steps,
    // rounding both times. 50 gives 32768 and then 32769; 80 gives 52428 and then 52429.
    const auto serverVolume = [](int value) {
        const long level = std::lround(value / 100.0 * 65535);
        return quint32(std::lround(level * 65536.0 / 65535.0));
    };
    // If the sink is not listed, a default Line is used, so the checks fail rather than read an
    // empty optional.
    const auto sound = [] { return pactl::sink(output().name()).value_or(pactl::Line{}); };
    EXPECT_EQ(sound().volume.value("front-left"), serverVolume(50)) << "loading sets volume 50";
    w.clickVolume(0);
    EXPECT_TRUE(sound().muted);
    EXPECT_TRUE(w.jcbVol(1)->isVisible());
    EXPECT_FALSE(w.jcbVol(0)->isVisible());
    w.clickVolume(1);
    EXPECT_FALSE(sound().muted);
    EXPECT_TRUE(w.jcbVol(0)->isVisible());
    // Moving the volume slider sets both front channels.
    w.cpvSlider1()->setValue(80);
    EXPECT_EQ(sound().volume.value("front-left"), serverVolume(80));
    EXPECT_EQ(sound().volume.value("front-right"), serverVolume(80));
}

TEST_F(AnimationWindow, MinimiseAndClose)
{
    QWidget catalog;
    catalog.show();
    ProgramValues &values = programValues();
    values.animationPosition = 0;
    values.animationListId = 7;
    values.animationFileName = "demo_red.swf";
    // The window is a child of the catalog; the QPointer turns null once the window is deleted.
    QPointer<frmSWF> w = new frmSWF(&catalog);
    w->load();
    w->show();
    ASSERT_TRUE(waitUntil([&] { return w->Flash() && w->Flash()->started(); }, 20000));
    // Minimising hides both the window and its catalog, and records the window as the minimised
    // child.
    w->minimise();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(values.minimizedChild, w.data());
    EXPECT_FALSE(catalog.isVisible());
    w->show();
    // Closing clears the record and unloads the window later, so the pointer is watched for up to
    // 2 seconds.
    w->closeWindow();
    EXPECT_TRUE(values.minimizedChild.isNull());
    ASSERT_TRUE(waitUntil([&] { return w.isNull(); }, 2000)) << "the window was not unloaded";
}

} // namespace
} // namespace tv::test

namespace tv::test {
namespace {

// The loudest 16-bit sample recorded from the test's output during ms milliseconds.
int loudestSample(const QString &sink, int ms)
{
    // parec records the sink's monitor source as raw mono 16-bit little-endian samples at 22050
    // Hz. A result of -1 means recording could not start.
    QProcess record;
    record.start("parec", {"-d", sink + ".monitor", "--raw", "--format=s16le", "--channels=1",
                           "--rate=22050"});
    if (!record.waitForStarted(5000))
        return -1;
    QTest::qWait(ms);
    // terminate ends the recording, and the bytes already captured are read after it finishes.
    record.terminate();
    record.waitForFinished(5000);
    const QByteArray pcm = record.readAllStandardOutput();
    int loudest = 0;
    // Each pair of bytes is one little-endian sample, and a trailing odd byte is skipped by i + 1
    // < size. For example, bytes 0x18 and 0xFC make 0xFC18, which is -1000, so 1000 is counted.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(qint16(quint8(pcm[i]) | (quint8(pcm[i + 1]) << 8)))));
    return loudest;
}

TEST_F(AnimationWindow, TheSpokenTrackOfADemoMovieIsHeard)
{
    frmSWF &w = openWindow(0, 7, "demo_red.swf");
    ASSERT_TRUE(waitForMovie());
    // A peak over 1000 means sound reached the output.
    EXPECT_GT(loudestSample(output().name(), 2000), 1000) << "no sound reached the output";
    w.clickVolume(0); // muted: the output carries silence
    QTest::qWait(300);
    // While muted, after 300 ms for the change to take effect, the peak must stay below 100.
    EXPECT_LT(loudestSample(output().name(), 800), 100);
}

} // namespace
} // namespace tv::test
