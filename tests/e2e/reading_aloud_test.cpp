// Reading aloud on a 1920 x 1080 desktop: space works the auto-play switch as a click does (on:
// its caption changes and the page is read aloud; off: the caption is back and the reading
// stops), and after "慢" the same narration lasts about 4/3 as long, as heard on the null sink.
#include "tests/e2e/product_fixture.h"

namespace tv::test::e2e {
namespace {

constexpr QSize kWideScreen{1920, 1080};
// The toolbar keeps its pixels at every screen size.
constexpr QPoint kSlowButton{124, 19};
constexpr QRect kSwitchArea{202, 8, 110, 20};
constexpr QPoint kOverTheBook{960, 540};

class ReadingAloud : public ProductTest
{
protected:
    // Space with the pointer over the book; waits for the switch's caption to change from
    // (on) or back to (off) what it showed while off.
    bool pressSpace(bool on)
    {
        if (!moveMouse(kOverTheBook) || !key(QStringLiteral("space")))
            return false;
        return waitUntil(
            [&] {
                const double share = differingShare(m_off, grabScreen(kSwitchArea), m_off.rect());
                return on ? share > 0.02 : share < 0.01;
            },
            5000);
    }
    void rememberSwitchOff() { m_off = grabScreen(kSwitchArea); }

    // Space on at a page just turned to, once all is quiet: the milliseconds of sound of its
    // first narration (until the half second of quiet auto-play keeps before the next), then
    // space off; -1 when the switch did not move or nothing was read.
    int firstNarrationMs(const QString &step)
    {
        // Quiet first: the catalog reads the book's title aloud as it opens.
        if (!sound().startRecording()
            || !waitUntil([&] { return sound().trailingSilenceMs() >= 1000; }, 20000))
            return -1;
        if (!sound().startRecording() || !pressSpace(true))
            return -1;
        screenshot(step);
        if (!waitUntil([&] { return sound().soundMs() >= 200; }, 15000)
            || !waitUntil([&] { return sound().trailingSilenceMs() >= 500; }, 30000))
            return -1;
        const int ms = sound().soundMs();
        if (!pressSpace(false))
            return -1;
        sound().stopRecording();
        return ms;
    }

    QImage m_off;
};

TEST_F(ReadingAloud, SpaceWorksTheSwitchAndSlowNarrationLastsLonger)
{
    ASSERT_EQ(grabScreen().size(), kWideScreen) << "not on a 1920 x 1080 desktop";
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    const QImage cover = settledScreen();
    ASSERT_FALSE(cover.isNull()) << "the front cover did not come to rest";
    const QImage page1 = turnPage("Right", cover, "page-1");
    ASSERT_FALSE(page1.isNull()) << "the right arrow did not turn the page";

    rememberSwitchOff();
    const int normal = firstNarrationMs("space-on");
    ASSERT_GT(normal, 0) << "space did not start the reading";
    screenshot("space-off");
    // Off again, the reading stays quiet past auto-play's pause.
    ASSERT_TRUE(sound().startRecording());
    EXPECT_FALSE(waitUntil([&] { return sound().soundMs() > 0; }, 3000))
        << "the reading went on after space turned auto-play off";
    sound().stopRecording();

    // Slowly, the same page from its start: back to the cover and forward again.
    ASSERT_TRUE(click(kSlowButton));
    screenshot("slow-chosen");
    const QImage again = turnPage("Left", settledScreen(), "cover-again");
    ASSERT_FALSE(again.isNull());
    ASSERT_FALSE(turnPage("Right", again, "page-1-again").isNull());
    const int slow = firstNarrationMs("space-on-slow");
    ASSERT_GT(slow, 0) << "space did not start the slow reading";
    screenshot("read-slowly");
    // Sound is measured in 20 ms blocks; the rest is the renderer's and the sink's start.
    EXPECT_NEAR(double(slow) / normal, 4.0 / 3.0, 0.15)
        << slow << " ms slowly, " << normal << " ms as recorded";
}

} // namespace
} // namespace tv::test::e2e
