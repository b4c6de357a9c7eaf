// The page-turn drawing: frames rendered from two distinct source pictures, checked pixel by
// pixel against where the sheet, the two halves and the background must be.
#include "player/book/page_turn.h"

#include <gtest/gtest.h>

#include <QImage>

namespace tv::book {
namespace {

constexpr int kY0 = 252;
constexpr QSize kArea{975, 848};

// A spread whose every column has its own colour: column c is (c & 0xff, c >> 8, tag).
QImage striped(int tag)
{
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 0xff, x >> 8, tag);
    }
    return image;
}

QRgb column(int c, int tag)
{
    return qRgb(c & 0xff, c >> 8, tag);
}

constexpr int kLeft = 1;  // pic1's tag
constexpr int kRight = 2; // Pic2's tag

QImage background()
{
    QImage image(kArea, QImage::Format_RGB32);
    image.fill(qRgb(9, 9, 9));
    return image;
}

struct Frame
{
    QImage surface;
    QRgb at(int x, int y) const { return surface.pixel(x, y); }
};

Frame render(int x, bool reverse)
{
    Frame frame;
    drawTurnFrame(frame.surface, background(), striped(kLeft), striped(kRight), x, kY0, reverse);
    return frame;
}

const QRgb kBackground = qRgb(9, 9, 9);

TEST(PageTurnFrame, ValuesAlongTheTurn)
{
    struct Case { int x; int h; int outWidth; };
    const Case cases[] = {
        {932, 0, -466}, {492, 197, -26}, {452, 198, 14}, {692, 143, -226}, {0, 0, 466},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        const FrameValues v = frameValues(c.x, kY0);
        EXPECT_EQ(v.h, c.h);
        EXPECT_EQ(v.OutWidth, c.outWidth);
        EXPECT_EQ(v.outX, 20 + c.x);
        EXPECT_EQ(v.outY, kY0 - c.h);
        EXPECT_EQ(v.outYOff, c.h);
    }
    EXPECT_EQ(liftBase(), 777);
}

TEST(PageTurnFrame, FirstFrameLiftsTheRightHalfOfThePageBeingLeft)
{
    // x = 932: the sheet is the whole right half of pic1, its outer edge on the page's top
    // line; the bow raises its middle by 29 pixels, uncovering Pic2 at the bottom.
    const Frame f = render(932, true);
    for (int x : {20, 300, 485})
        EXPECT_EQ(f.at(x, kY0 + 10), column(x - 20, kLeft)) << x;
    for (int x : {486, 700, 951})
        EXPECT_EQ(f.at(x, kY0 + 10), column(x - 20, kLeft)) << x;
    EXPECT_EQ(f.at(952, kY0), column(931, kLeft));
    EXPECT_EQ(f.at(952, kY0 - 1), kBackground);
    // i = -252 (x 700): a = 0.54, bow round(28.95 sin(0.54 pi)) = 29.
    EXPECT_EQ(f.at(700, kY0 - 29), column(680, kLeft));
    EXPECT_EQ(f.at(700, kY0 - 30), kBackground);
    EXPECT_EQ(f.at(700, kY0 + kPageHeight - 30), column(680, kLeft));
    EXPECT_EQ(f.at(700, kY0 + kPageHeight - 29), column(680, kRight));
}

TEST(PageTurnFrame, SheetOverTheRightHalfAt692)
{
    const Frame f = render(692, true);
    // The spine column (i = -226 at x 486): pic1's middle column, from the page's top line.
    EXPECT_EQ(f.at(486, kY0), column(466, kLeft));
    EXPECT_EQ(f.at(486, kY0 + kPageHeight - 1), column(466, kLeft));
    // The outer column (i = 0 at x 712): pic1's outer edge, lifted by 143.
    EXPECT_EQ(f.at(712, kY0 - 143), column(931, kLeft));
    EXPECT_EQ(f.at(712, kY0 - 144), kBackground);
    EXPECT_EQ(f.at(712, kY0 - 143 + kPageHeight - 1), column(931, kLeft));
    // Beyond the sheet the right half of Pic2 lies on the page; above it the background.
    EXPECT_EQ(f.at(713, kY0 + 5), column(693, kRight));
    EXPECT_EQ(f.at(713, kY0 - 1), kBackground);
    // The left half shows pic1.
    EXPECT_EQ(f.at(100, kY0 + 5), column(80, kLeft));
    // The middle of the sheet is bowed up by 29 above the straight line from y0 to y0 - 143.
    // i = -113: a = 0.5, top = round(y0 - 143 + 71.5 - 29) = y0 - 100 (151.5 rounds to 152).
    EXPECT_EQ(f.at(599, kY0 - 100), column(699, kLeft));
    EXPECT_EQ(f.at(599, kY0 - 101), kBackground);
}

TEST(PageTurnFrame, LastReversedAndFirstPlainFrames)
{
    // x = 492: 26 columns of pic1's right half; the outer one at 512, 197 above the page.
    const Frame reversed = render(492, true);
    EXPECT_EQ(reversed.at(512, kY0 - 197), column(931, kLeft));
    EXPECT_EQ(reversed.at(512, kY0 - 198), kBackground);
    EXPECT_EQ(reversed.at(486, kY0), column(466, kLeft));
    EXPECT_EQ(reversed.at(513, kY0 + 3), column(493, kRight));

    // x = 452: 14 columns of Pic2's left half over pic1's left half; the outer one at 472.
    const Frame plain = render(452, false);
    EXPECT_EQ(plain.at(472, kY0 - 198), column(0, kRight));
    EXPECT_EQ(plain.at(472, kY0 - 199), kBackground);
    EXPECT_EQ(plain.at(486, kY0), column(466, kRight));
    EXPECT_EQ(plain.at(471, kY0 + 3), column(451, kLeft));
    EXPECT_EQ(plain.at(487, kY0 + 3), column(467, kRight));
}

TEST(PageTurnFrame, ZeroWidthSheetDrawsOnlyTheHalves)
{
    QImage surface = background();
    FlipSBlt(surface, 486, 54, 0, kPageHeight, kPageHeight, 198, striped(kLeft), 466, kPageHeight,
             true);
    EXPECT_EQ(surface, background());
}

TEST(PageTurnFrame, FramesDrawnOverTheOneBeforeMatchWholeFrames)
{
    // A frame that redraws only what lies under the sheet before and the sheet now must leave
    // the surface as a whole redraw does, for both directions, for pictures stretched to the
    // page (half size) and for a missing picture (the empty paper).
    const QImage half = striped(kRight).scaled(kPageWidth / 2, kPageHeight / 2);
    struct Case { const char *name; QImage pic1; QImage pic2; bool next; };
    const Case cases[] = {
        {"next page", striped(kLeft), striped(kRight), true},
        {"previous page", striped(kLeft), striped(kRight), false},
        {"next page, stretched", striped(kLeft), half, true},
        {"previous page, stretched", half, striped(kRight), false},
        {"next page onto empty paper", striped(kLeft), QImage(), true},
        {"previous page from empty paper", striped(kLeft), QImage(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage surface = background();
        QRect sheet;
        QImage before = surface;
        for (int frame = 0; frame < 23; ++frame) {
            SCOPED_TRACE(frame);
            const int x = c.next ? kPageWidth - 40 * frame : 40 * frame;
            const bool reverse = c.next ? x >= kPageWidth / 2.0 : x > kPageWidth / 2.0;
            const FrameDamage damage =
                drawTurnFrame(surface, background(), c.pic1, c.pic2, x, kY0, reverse, sheet);
            QImage whole = background();
            drawTurnFrame(whole, background(), c.pic1, c.pic2, x, kY0, reverse);
            ASSERT_EQ(surface, whole);
            if (frame > 0) {
                if (!c.pic1.isNull() && !c.pic2.isNull()) {
                    EXPECT_LT(damage.changed.width(), kArea.width()) << "not the whole area";
                }
                for (int y = 0; y < kArea.height(); y += 7) {
                    for (int px = 0; px < kArea.width(); px += 3) {
                        if (!damage.changed.contains(px, y)) {
                            ASSERT_EQ(surface.pixel(px, y), before.pixel(px, y)) << px << "," << y;
                        }
                    }
                }
            }
            sheet = damage.sheet;
            before = surface;
        }
    }
}

TEST(StretchCopy, NearestPixelWithoutBlending)
{
    QImage source(4, 1, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    for (int x = 0; x < 4; ++x)
        source.setPixel(x, 0, colours[x]);

    struct Case { const char *name; QRect to; QRect from; QList<QRgb> expected; };
    const Case cases[] = {
        {"halved drops pixels", {0, 0, 2, 1}, {0, 0, 4, 1}, {colours[0], colours[2]}},
        {"doubled repeats them", {0, 0, 8, 1}, {0, 0, 4, 1},
         {colours[0], colours[0], colours[1], colours[1], colours[2], colours[2], colours[3],
          colours[3]}},
        {"a column past the edge reads the edge", {0, 0, 1, 1}, {4, 0, 1, 1}, {colours[3]}},
        {"clipped at the target's left", {-2, 0, 4, 1}, {0, 0, 4, 1}, {colours[2], colours[3]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage target(c.expected.size(), 1, QImage::Format_RGB32);
        target.fill(Qt::black);
        stretchCopy(target, c.to, source, c.from);
        for (int x = 0; x < c.expected.size(); ++x)
            EXPECT_EQ(target.pixel(x, 0), c.expected[x]) << x;
    }
}

TEST(StretchCopy, NullSourceDrawsNothing)
{
    QImage target(3, 3, QImage::Format_RGB32);
    target.fill(Qt::white);
    const QImage before = target;
    stretchCopy(target, {0, 0, 3, 3}, QImage(), {0, 0, 3, 3});
    EXPECT_EQ(target, before);
}

} // namespace
} // namespace tv::book
