#include "controls/blend_colors.h"
#include "controls/edge_style.h"
#include "controls/knob.h"
#include "controls/line_gs.h"
#include "controls/system_colors.h"
#include "tests/controls/renders.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tv::controls;

namespace {

QImage whiteSurface(int width, int height)
{
    QImage surface(width, height, QImage::Format_RGB32);
    surface.fill(Qt::white);
    return surface;
}

// Draws one outline on a white surface of the given size and returns the surface.
QImage drawnCircle(QSize size, int x, int y, int radius, OleColor color, int thickness = 1)
{
    QImage surface = whiteSurface(size.width(), size.height());
    LineGS lines;
    lines.DIB(&surface, size.width(), size.height());
    lines.CircleDIB(x, y, radius, radius, color, thickness);
    lines.Array2Pic();
    return surface;
}

} // namespace

struct PaintCase
{
    quint32 pixel;
    quint32 color;
    int coverage;
    quint32 expected;
};

// The pixel rule: coverage 0 still rescales (255 becomes 254), 252 still mixes, 253 and up
// take the colour exactly; the reserved byte is kept.
TEST(LineGS, PaintRule)
{
    const PaintCase cases[] = {
        {0xFFFFFFFF, 0x000000, 0, 0xFFFEFEFE},
        {0xFF808080, 0x000000, 0, 0xFF7F7F7F},
        {0xFFFFFFFF, 0x000000, 252, 0xFF020202}, // 255 * 3 / 256 = 2
        {0xFFFFFFFF, 0x123456, 253, 0xFF123456},
        {0xFF000000, 0x123456, 255, 0xFF123456},
        {0xFF00FF00, 0xFF0000, 128, 0xFF7F7E00}, // (0*127+128*255)/256, (255*127)/256
    };
    for (const PaintCase &c : cases)
        EXPECT_EQ(LineGS::paint(c.pixel, c.color, c.coverage), c.expected)
            << std::hex << c.pixel << " coverage " << std::dec << c.coverage;
}

// Both radii 0: every sample lies 0.001 from the centre, which gets coverage 254 from each
// quadrant and so the exact colour; the neighbours only receive coverage 0 and are each
// darkened by 1/256 per touch (three angle steps with Thickness 1, two otherwise).
TEST(LineGS, ZeroRadiiPaintTheExactColourAndRescaleNeighbours)
{
    struct Case
    {
        int thickness;
        int diagonal;    // (x-1, y-1): one coverage-0 touch per step
        int orthogonal;  // (x, y-1): two touches per step
    };
    const Case cases[] = {{1, 252, 249}, {2, 253, 251}};
    for (const Case &c : cases) {
        const QImage surface = drawnCircle({11, 11}, 5, 5, 0, rgbValue(0x12, 0x34, 0x56), c.thickness);
        EXPECT_EQ(surface.pixel(5, 5) & 0xFFFFFF, 0x123456u) << "thickness " << c.thickness;
        EXPECT_EQ(qRed(surface.pixel(4, 4)), c.diagonal) << "thickness " << c.thickness;
        EXPECT_EQ(qRed(surface.pixel(5, 4)), c.orthogonal) << "thickness " << c.thickness;
        EXPECT_EQ(surface.pixel(5, 2), 0xFFFFFFFFu) << "untouched pixel";
    }
}

// A circle whose centre lies on or beyond the buffer's edge paints exactly the pixels of
// the same circle that fall inside the buffer.
TEST(LineGS, CentreOnTheEdgePaintsOnlyInside)
{
    const QSize big(60, 60);
    const QImage reference = drawnCircle(big, 30, 30, 9, 0x2080FF);
    const QSize small(20, 20);
    const QPoint centres[] = {{0, 0}, {19, 19}, {0, 10}, {20, 10}, {-3, -3}, {10, 25}};
    for (const QPoint centre : centres) {
        const QImage clipped = drawnCircle(small, centre.x(), centre.y(), 9, 0x2080FF);
        const QPoint shift = QPoint(30, 30) - centre;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                ASSERT_EQ(clipped.pixel(x, y), reference.pixel(x + shift.x(), y + shift.y()))
                    << "centre " << centre.x() << "," << centre.y() << " pixel " << x << ","
                    << y;
    }
}

// The buffer is read once and written once: drawing does not touch the surface before
// Array2Pic, and a second Array2Pic writes nothing.
TEST(LineGS, ReadsOnceWritesOnce)
{
    QImage surface = whiteSurface(16, 16);
    LineGS lines;
    lines.DIB(&surface, 16, 16);
    lines.CircleDIB(8, 8, 4, 4, 0x0000FF, 1);
    EXPECT_EQ(surface.pixel(12, 8), 0xFFFFFFFFu) << "drawn into the surface before write-back";
    lines.Array2Pic();
    EXPECT_FALSE(lines.isOpen());
    EXPECT_NE(surface.pixel(12, 8), 0xFFFFFFFFu);

    surface.setPixel(12, 8, 0xFF00FF00);
    lines.Array2Pic();
    EXPECT_EQ(surface.pixel(12, 8), 0xFF00FF00u) << "the second Array2Pic wrote again";
}

// Drawing without an open buffer shows the message and draws nothing.
TEST(LineGS, CircleWithoutBufferShowsTheMessage)
{
    QImage surface = whiteSurface(16, 16);
    LineGS lines;
    lines.DIB(&surface, 16, 16);
    lines.Array2Pic();

    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    lines.CircleDIB(8, 8, 4, 4, 0x0000FF, 1);
    EXPECT_EQ(shown, QString("You must create a DIB array\r\nbefore calling CircleDIB."));
    lines.Array2Pic();
    EXPECT_EQ(surface, whiteSurface(16, 16));
}

TEST(LineGS, UnresolvableColourDrawsBlack)
{
    LineGS lines;
    lines.SetRGBComponents(0x7F123456);
    EXPECT_EQ(lines.currentColor(), 0u);
    lines.SetRGBComponents(systemColorValue(ButtonFace));
    EXPECT_EQ(lines.currentColor(), toOleColor(QApplication::palette().color(QPalette::Button)));
}

TEST(BlendColors, Table)
{
    struct Case
    {
        OleColor a;
        OleColor b;
        int alpha;
        OleColor expected;
    };
    const OleColor white = 0xFFFFFF;
    const Case cases[] = {
        {rgbValue(128, 128, 128), white, 100, rgbValue(205, 205, 205)}, // 205.196 -> 205
        {rgbValue(0, 128, 255), white, 100, rgbValue(155, 205, 255)},
        {rgbValue(10, 20, 30), white, 255, rgbValue(10, 20, 30)},
        {rgbValue(10, 20, 30), rgbValue(1, 2, 3), 0, rgbValue(1, 2, 3)},
        {rgbValue(1, 0, 0), rgbValue(0, 0, 0), 128, rgbValue(1, 0, 0)}, // 0.502 -> 1
        {0x7F000000, 0, 255, white},                                     // unresolvable is white
        {0x8000, 0x7F000000, 0, white},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlendColors(c.a, c.b, c.alpha), c.expected)
            << std::hex << c.a << " " << c.b << " alpha " << std::dec << c.alpha;
}

// Basic rounding ties to even: 255/8*4 = 127.5 gives 128, 255/8*5 = 159.375 gives 159.
TEST(Knob, BodyWeightsFromTheCentreOut)
{
    const int expected[] = {0, 32, 64, 96, 128, 159, 191, 223, 255};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(knobBodyWeight(i, 8), expected[i]) << "ring " << i;
    EXPECT_EQ(knobBodyWeight(2, 3), 170);
}

// The knob fades from the colour at its rim to white at its centre, with a grey halo.
TEST(Knob, RendersFromRimToCentre)
{
    QImage surface = whiteSurface(30, 30);
    LineGS lines;
    mon_gradient(lines, surface, false, rgbValue(0x80, 0x80, 0xFF), 15, 14, 8);
    tv::test::saveRender(surface, "knob_normal", 8);
    EXPECT_EQ(surface.pixel(15, 14) & 0xFFFFFF, 0xFFFFFFu) << "centre is white";
    const QColor rim = surface.pixelColor(15 + 8, 14);
    EXPECT_LT(rim.red(), 0xC0) << "rim carries the colour";
    EXPECT_GT(rim.blue(), 0xE0);
    EXPECT_FALSE(lines.isOpen());
}

TEST(SystemColors, Resolution)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(resolveColor(0x00123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(resolveColor(0x02123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(resolveColor(systemColorValue(ButtonFace)), palette.color(QPalette::Button));
    EXPECT_EQ(resolveColor(systemColorValue(InfoBackground)), palette.color(QPalette::ToolTipBase));
    EXPECT_EQ(resolveColor(systemColorValue(GrayText)),
              palette.color(QPalette::Disabled, QPalette::Text));
    EXPECT_FALSE(resolveColor(systemColorValue(31)));
    EXPECT_FALSE(resolveColor(0x01000003));
    EXPECT_FALSE(resolveColor(0xFF000000));
}

// Edge drawing: outer line on the rectangle, inner line one pixel inside; bottom and right
// own the far corners; a line given alone takes the outer place.
TEST(EdgeStyle, LinesAndCorners)
{
    struct Case
    {
        int edge;
        int outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight; // -1: background
    };
    const Case cases[] = {
        {EdgeSunken, ButtonShadow, ButtonHighlight, DarkShadow3D, Light3D},
        {EdgeRaised, Light3D, DarkShadow3D, ButtonHighlight, ButtonShadow},
        {SunkenOuter, ButtonShadow, ButtonHighlight, -1, -1},
        {RaisedInner, ButtonHighlight, ButtonShadow, -1, -1},
        {0, -1, -1, -1, -1},
    };
    const QColor background(1, 2, 3);
    const auto colour = [&](int index) {
        return index < 0 ? background : *systemColor(index);
    };
    for (const Case &c : cases) {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        drawEdge(painter, QRect(1, 1, 10, 6), c.edge);
        painter.end();
        const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
        EXPECT_EQ(at(1, 1), colour(c.outerTopLeft)) << "edge " << c.edge;
        EXPECT_EQ(at(10, 6), colour(c.outerBottomRight)) << "edge " << c.edge;
        EXPECT_EQ(at(10, 1), colour(c.outerBottomRight)) << "far corner, edge " << c.edge;
        EXPECT_EQ(at(1, 6), colour(c.outerBottomRight)) << "far corner, edge " << c.edge;
        EXPECT_EQ(at(2, 2), colour(c.innerTopLeft)) << "edge " << c.edge;
        EXPECT_EQ(at(9, 5), colour(c.innerBottomRight)) << "edge " << c.edge;
        EXPECT_EQ(at(5, 3), background) << "middle stays unfilled, edge " << c.edge;
        EXPECT_EQ(at(0, 0), background) << "outside stays, edge " << c.edge;
    }
}
