// A book on a 1920 x 1080 screen (or 2560 x 1440): the book window fills the screen, its spread at least 1400
// pixels wide; a page turns; a hot spot clicked where it is drawn is read aloud; the book
// closes back to the catalog. An animation there fills the screen too.
#include "tests/e2e/product_fixture.h"

#include "player/content/page_templates.h"

#include <algorithm>
#include <cmath>

namespace tv::test::e2e {
namespace {

using WideScreen = ProductTest;

// The screens the story knows: the book area's scale there (the largest step of 1/16 at which
// the frame keeps the 305 pixels of screen beside it and its board fits between the toolbar and
// 32 pixels above the bottom) and the template over the spread as drawn (the spread one pixel
// taller), centred. The program runs on the first; the others by hand (scripts/on_desktop.sh).
struct Screen
{
    QSize size;
    double scale;
    QRect spread;
};
constexpr Screen kScreens[] = {
    {{1920, 1080}, 1.625, {203, 80, 1515, 939}},
    {{2560, 1440}, 2.1875, {262, 104, 2038, 1266}},
};

// The animation window's tool bar: 67 pixels at the bottom.
constexpr int kMovieBarHeight = 67;

// Whether one of the process's visible windows covers exactly the screen.
bool hasWindowCovering(qint64 pid, const QRect &screen)
{
    const QList<ScreenWindow> windows = visibleWindows(pid);
    return std::any_of(windows.begin(), windows.end(),
                       [&](const ScreenWindow &w) { return w.geometry == screen; });
}

// The centre of a hot spot of a template where the screen's spread draws it.
QPoint drawnHotSpotCentre(const Screen &screen, int templateNumber, int spot)
{
    const auto drawn = [&](int layout) { return int(std::lrint(layout * screen.scale)); };
    const QRect label = templates::hotSpots(templateNumber).at(spot).label;
    const QRect rect(QPoint(drawn(label.left()), drawn(label.top())),
                     QPoint(drawn(label.left() + label.width()) - 1,
                            drawn(label.top() + label.height()) - 1));
    return screen.spread.topLeft() + rect.center();
}

// The smallest rectangle holding every pixel that differs between two screens (any channel
// by more than 24).
QRect changedBox(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int row = 0; row < std::min(x.height(), y.height()); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        int first = -1;
        int last = -1;
        for (int col = 0; col < std::min(x.width(), y.width()); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 24
                || std::abs(qGreen(p[col]) - qGreen(q[col])) > 24
                || std::abs(qBlue(p[col]) - qBlue(q[col])) > 24) {
                if (first < 0)
                    first = col;
                last = col;
            }
        }
        if (first >= 0)
            box |= QRect(first, row, last - first + 1, 1);
    }
    return box;
}

TEST_F(WideScreen, TheBookFillsTheScreenTurnsAndReadsAHotSpotWhereItIsDrawn)
{
    const QSize size = grabScreen().size();
    const auto known = std::find_if(std::begin(kScreens), std::end(kScreens),
                                    [&](const Screen &s) { return s.size == size; });
    ASSERT_NE(known, std::end(kScreens)) << "not on a screen the story knows";
    const Screen &screen = *known;
    const QRect wholeScreen(QPoint(0, 0), size);
    // The book window's and the animation window's close buttons, 11 pixels from the right.
    const QPoint bookClose(size.width() - 11, 9);
    const QPoint movieClose(size.width() - 11, 7);
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    const qint64 player = playerPid();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<ScreenWindow> windows = visibleWindows(player);
            return !windows.isEmpty() && windows.first().geometry.contains(wholeScreen);
        },
        10000))
        << "the catalog does not fill the screen";

    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    const QImage cover = settledScreen();
    ASSERT_FALSE(cover.isNull()) << "the front cover did not come to rest";
    screenshot("front-cover");
    EXPECT_TRUE(waitUntil([&] { return hasWindowCovering(player, wholeScreen); }, 10000))
        << "the book window does not fill the screen";

    // The right arrow turns to page 1; what the turn changed is the spread, scaled up.
    const QImage page1 = turnPage("Right", cover, "page-1");
    ASSERT_FALSE(page1.isNull()) << "the right arrow did not turn the page";
    const QRect spread = changedBox(cover, page1);
    EXPECT_GE(spread.width(), 1400) << "the spread is " << spread.width() << " pixels wide";
    EXPECT_TRUE(wholeScreen.contains(spread));
    EXPECT_GE(spread.top(), 39) << "the spread runs under the toolbar";
    EXPECT_GT(differingShare(cover, page1, screen.spread), 0.3);

    // A click where the first hot spot is drawn reads it aloud.
    ASSERT_TRUE(sound().startRecording());
    ASSERT_TRUE(click(drawnHotSpotCentre(screen, 1, 0)));
    EXPECT_TRUE(waitUntil([&] { return sound().soundMs() >= 500; }, 15000))
        << "heard " << sound().soundMs() << " ms of sound";
    const QImage read = screenshot("hot-spot-read");
    EXPECT_TRUE(waitUntil([&] { return sound().trailingSilenceMs() >= 500; }, 20000))
        << "the hot spot's narration did not end";
    sound().stopRecording();

    // The next page, and back to the catalog.
    const QImage page2 = turnPage("Right", read, "page-2");
    EXPECT_FALSE(page2.isNull()) << "the second turn did not happen";
    EXPECT_GT(differingShare(page1, page2, screen.spread), 0.3);
    ASSERT_TRUE(click(bookClose));
    ASSERT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    screenshot("book-closed");

    // An animation fills the screen: its movie above the tool bar, the bar across the bottom.
    ASSERT_TRUE(click(animationLink(1)));
    ASSERT_TRUE(waitUntil([&] { return !isCatalogOnScreen(grabScreen()); }, 20000))
        << "the animation window did not show";
    EXPECT_TRUE(waitUntil([&] { return hasWindowCovering(player, wholeScreen); }, 10000))
        << "the animation window does not fill the screen";
    const QRect movieArea(0, 0, size.width(), size.height() - kMovieBarHeight);
    const QImage first = screenshot("animation");
    EXPECT_TRUE(waitUntil(
        [&] { return differingShare(first, grabScreen(), movieArea) > 0.01; }, 10000))
        << "the movie's picture does not change";
    // The movie keeps its proportions: scaled to the area's whole height, centred, the window's
    // black on either side alike.
    const QImage playing = screenshot("animation-playing").convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(colourShare(playing, QRect(movieArea.center().x() - 20, 0, 40, movieArea.height()),
                          qRgb(0, 0, 0)),
              0.01);
    const int row = movieArea.height() / 2;
    int left = 0;
    while (left < movieArea.width() && qGray(playing.pixel(left, row)) < 16)
        ++left;
    int right = 0;
    while (right < movieArea.width() && qGray(playing.pixel(movieArea.width() - 1 - right, row)) < 16)
        ++right;
    EXPECT_LE(std::abs(left - right), 2) << "black " << left << " left, " << right << " right";
    ASSERT_TRUE(click(movieClose));
    EXPECT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
}

} // namespace
} // namespace tv::test::e2e
