/*
 * Draws a fixed set of cartoon figures with QPainter for the demo books' pictures. Each private
 * routine paints one figure in a 100 by 100 coordinate square, using the shared eyes and outline
 * helpers to set pens and brushes. drawFigure picks the routine for a Figure value, and
 * drawFigures lays several figures out in a row inside a box, scaling the square to fit. Routines
 * leave the painter's pen and brush changed, so drawFigures brackets each one with save and
 * restore.
 */
#include "tools/pack/demo_figures.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace tv::pack {

namespace {

// Every figure is drawn in a 100 x 100 square; the caller scales it.
constexpr qreal kUnit = 100;

// Paints two dark pupils of radius size at left and right, each with a white highlight a third as
// large, moved up and right by a third of size. Callers drawing a side view pass the same point
// twice, so one eye is drawn twice. The pen is left off, so anything drawn next has no outline
// until outline is called again.
void eyes(QPainter &p, QPointF left, QPointF right, qreal size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x2b, 0x22));
    p.drawEllipse(left, size, size);
    p.drawEllipse(right, size, size);
    p.setBrush(Qt::white);
    p.drawEllipse(left + QPointF(size / 3, -size / 3), size / 3, size / 3);
    p.drawEllipse(right + QPointF(size / 3, -size / 3), size / 3, size / 3);
}

// Sets the brush to fill and the pen to a 1.5 unit line of the same colour darkened by a factor of
// 1.5, the look most figures share.
void outline(QPainter &p, const QColor &fill)
{
    p.setPen(QPen(fill.darker(150), 1.5));
    p.setBrush(fill);
}

void rabbit(QPainter &p)
{
    const QColor fur(0xf4, 0xf1, 0xec);
    outline(p, fur);
    p.drawEllipse(QRectF(33, 2, 13, 42)); // ears
    p.drawEllipse(QRectF(54, 2, 13, 42));
    // The inner ears have no outline; outline is called again after them to bring the pen back for
    // the body and head.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf7, 0xb6, 0xc2));
    p.drawEllipse(QRectF(37, 8, 5, 30));
    p.drawEllipse(QRectF(58, 8, 5, 30));
    outline(p, fur);
    p.drawEllipse(QRectF(25, 58, 50, 40)); // body
    p.drawEllipse(QRectF(28, 30, 44, 38)); // head
    eyes(p, {42, 47}, {58, 47}, 3.5);
    // The pen is still off after eyes, so the nose has no outline.
    p.setBrush(QColor(0xf2, 0x8b, 0xa0));
    p.drawEllipse(QPointF(50, 56), 3, 2.2);
}

void bird(QPainter &p)
{
    outline(p, QColor(0x5d, 0xa9, 0xe9));
    p.drawEllipse(QRectF(22, 30, 56, 48));
    p.setBrush(QColor(0x3b, 0x82, 0xc4));
    p.drawEllipse(QRectF(30, 50, 30, 18)); // wing
    p.setBrush(QColor(0xff, 0xa5, 0x00));
    p.drawPolygon(QPolygonF({QPointF(78, 48), QPointF(94, 53), QPointF(78, 58)}));
    // The legs use the body's outline pen; the brush does not affect lines.
    p.drawLine(QPointF(45, 78), QPointF(43, 92));
    p.drawLine(QPointF(55, 78), QPointF(57, 92));
    eyes(p, {66, 45}, {66, 45}, 3.5);
}

void tree(QPainter &p)
{
    outline(p, QColor(0x8b, 0x5a, 0x2b));
    // The trunk is drawn first so the three leaf circles cover its top.
    p.drawRect(QRectF(43, 55, 14, 43));
    outline(p, QColor(0x4c, 0xaf, 0x50));
    p.drawEllipse(QRectF(15, 20, 40, 40));
    p.drawEllipse(QRectF(45, 20, 40, 40));
    p.drawEllipse(QRectF(28, 2, 44, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawEllipse(QPointF(35, 35), 4, 4); // apples
    p.drawEllipse(QPointF(62, 22), 4, 4);
    p.drawEllipse(QPointF(70, 45), 4, 4);
}

void frog(QPainter &p)
{
    outline(p, QColor(0x66, 0xbb, 0x6a));
    p.drawEllipse(QRectF(15, 45, 70, 50));
    p.drawEllipse(QRectF(24, 28, 22, 22));
    p.drawEllipse(QRectF(54, 28, 22, 22));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(28, 32, 14, 14));
    p.drawEllipse(QRectF(58, 32, 14, 14));
    eyes(p, {35, 40}, {65, 40}, 3.5);
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2.5));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: the arc starts at 200 degrees and spans 140,
    // ending at 340, the lower part of the ellipse, so it curves like a smile.
    p.drawArc(QRectF(33, 55, 34, 20), 200 * 16, 140 * 16); // smile
}

void bear(QPainter &p)
{
    const QColor fur(0xa0, 0x6a, 0x3c);
    outline(p, fur);
    p.drawEllipse(QRectF(22, 10, 18, 18));
    p.drawEllipse(QRectF(60, 10, 18, 18));
    p.drawEllipse(QRectF(20, 58, 60, 40));
    p.drawEllipse(QRectF(24, 16, 52, 48));
    p.setBrush(QColor(0xe8, 0xc9, 0x9b));
    p.drawEllipse(QRectF(38, 40, 24, 18)); // muzzle
    eyes(p, {40, 34}, {60, 34}, 3.5);
    p.setBrush(QColor(0x33, 0x2b, 0x22));
    p.drawEllipse(QPointF(50, 45), 4, 3);
}

void duck(QPainter &p)
{
    outline(p, QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QRectF(18, 50, 64, 42)); // body
    p.drawEllipse(QRectF(46, 18, 38, 38)); // head
    p.setBrush(QColor(0xfb, 0x8c, 0x00));
    p.drawEllipse(QRectF(78, 34, 18, 10)); // beak
    p.setBrush(QColor(0xf9, 0xa8, 0x25));
    p.drawEllipse(QRectF(28, 60, 30, 18)); // wing
    eyes(p, {70, 32}, {70, 32}, 3.5);
}

void fish(QPainter &p)
{
    outline(p, QColor(0xff, 0x8a, 0x65));
    p.drawPolygon(QPolygonF({QPointF(22, 50), QPointF(4, 32), QPointF(4, 68)})); // tail
    p.drawEllipse(QRectF(18, 30, 72, 40));
    p.setBrush(QColor(0xff, 0xcc, 0xbc));
    p.drawEllipse(QRectF(44, 40, 16, 20));
    eyes(p, {74, 46}, {74, 46}, 3.5);
}

void sun(QPainter &p)
{
    p.setPen(QPen(QColor(0xff, 0xb3, 0x00), 5, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays, one every 30 degrees, each running from radius 34 to radius 46 around the
    // centre; the face of radius 28 drawn next leaves a gap between it and the rays.
    for (int i = 0; i < 12; ++i) {
        const qreal a = qDegreesToRadians(i * 30.0);
        p.drawLine(QPointF(50 + 34 * qCos(a), 50 + 34 * qSin(a)),
                   QPointF(50 + 46 * qCos(a), 50 + 46 * qSin(a)));
    }
    outline(p, QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(50, 50), 28, 28);
    eyes(p, {41, 46}, {59, 46}, 3);
    p.setPen(QPen(QColor(0xe6, 0x51, 0x00), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(38, 44, 24, 16), 200 * 16, 140 * 16);
}

void moon(QPainter &p)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(50, 50), 42, 42);
    QPainterPath bite;
    bite.addEllipse(QPointF(68, 38), 38, 38);
    outline(p, QColor(0xff, 0xee, 0x58));
    // Subtracting the offset disc from the full disc leaves a crescent.
    p.drawPath(disc.subtracted(bite));
}

void star(QPainter &p)
{
    QPolygonF points;
    // Ten corners, 36 degrees apart, alternate between radius 46 for the points and 19 for the
    // inner corners; starting at -90 degrees puts the first point straight up.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 == 0 ? 46 : 19;
        const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
        points << QPointF(50 + r * qCos(a), 52 + r * qSin(a));
    }
    outline(p, QColor(0xff, 0xeb, 0x3b));
    p.drawPolygon(points);
}

void cat(QPainter &p)
{
    const QColor fur(0xff, 0xb7, 0x4d);
    outline(p, fur);
    p.drawPolygon(QPolygonF({QPointF(24, 36), QPointF(28, 6), QPointF(46, 24)}));
    p.drawPolygon(QPolygonF({QPointF(76, 36), QPointF(72, 6), QPointF(54, 24)}));
    p.drawEllipse(QRectF(26, 60, 48, 38));
    p.drawEllipse(QRectF(20, 16, 60, 52));
    eyes(p, {39, 40}, {61, 40}, 4);
    p.setPen(QPen(QColor(0x6d, 0x4c, 0x41), 1.5));
    // dy of -3 and 3 puts the whisker ends at y 44 and 56, so each cheek gets two whiskers.
    for (const qreal dy : {-3.0, 3.0}) {
        p.drawLine(QPointF(42, 52), QPointF(22, 50 + dy * 2));
        p.drawLine(QPointF(58, 52), QPointF(78, 50 + dy * 2));
    }
    // The nose keeps the brown whisker pen as its outline.
    p.setBrush(QColor(0xf0, 0x62, 0x92));
    p.drawEllipse(QPointF(50, 51), 3, 2.5);
}

void cloud(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0xe3, 0xf3));
    p.drawEllipse(QRectF(8, 42, 40, 32));
    p.drawEllipse(QRectF(28, 26, 44, 44));
    p.drawEllipse(QRectF(54, 40, 38, 34));
    // The rounded rectangle fills the gap under the three puffs, giving the cloud a flat base.
    p.drawRoundedRect(QRectF(20, 54, 62, 20), 10, 10);
}

void flower(QPainter &p)
{
    p.setPen(QPen(QColor(0x38, 0x8e, 0x3c), 4));
    // The stem is drawn first so the petals and centre cover its top end at y 50.
    p.drawLine(QPointF(50, 50), QPointF(50, 98));
    outline(p, QColor(0xf0, 0x62, 0x92));
    // Six petals of radius 13, their centres 18 units from the flower's centre at 60 degree steps;
    // the yellow centre is drawn over them afterwards.
    for (int i = 0; i < 6; ++i) {
        const qreal a = qDegreesToRadians(i * 60.0);
        p.drawEllipse(QPointF(50 + 18 * qCos(a), 36 + 18 * qSin(a)), 13, 13);
    }
    outline(p, QColor(0xff, 0xd5, 0x4f));
    p.drawEllipse(QPointF(50, 36), 12, 12);
}

void water(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x81, 0xd4, 0xfa));
    p.drawRoundedRect(QRectF(2, 40, 96, 56), 14, 14);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (const qreal y : {56.0, 74.0}) {
        QPainterPath wave(QPointF(10, y));
        // Each pass draws one full wave 20 units wide as two quadratic curves, first 7 above y and
        // then 7 below. x runs 10, 30, 50, 70, so the line ends at 90, inside the water's right
        // edge at 98.
        for (qreal x = 10; x < 88; x += 20) {
            wave.quadTo(QPointF(x + 5, y - 7), QPointF(x + 10, y));
            wave.quadTo(QPointF(x + 15, y + 7), QPointF(x + 20, y));
        }
        p.drawPath(wave);
    }
}

void heart(QPainter &p)
{
    // Starts at the bottom tip, curves up the left lobe to the dip at (50, 32), then down the
    // right lobe back to the tip, closing the shape.
    QPainterPath path(QPointF(50, 88));
    path.cubicTo(QPointF(8, 60), QPointF(10, 18), QPointF(50, 32));
    path.cubicTo(QPointF(90, 18), QPointF(92, 60), QPointF(50, 88));
    outline(p, QColor(0xef, 0x53, 0x50));
    p.drawPath(path);
}

// Maps a Figure to its routine; a value outside the enum matches no case and draws nothing.
void drawFigure(QPainter &p, Figure figure)
{
    switch (figure) {
    case Figure::Rabbit: rabbit(p); break;
    case Figure::Bird: bird(p); break;
    case Figure::Tree: tree(p); break;
    case Figure::Frog: frog(p); break;
    case Figure::Bear: bear(p); break;
    case Figure::Duck: duck(p); break;
    case Figure::Fish: fish(p); break;
    case Figure::Sun: sun(p); break;
    case Figure::Moon: moon(p); break;
    case Figure::Star: star(p); break;
    case Figure::Cat: cat(p); break;
    case Figure::Cloud: cloud(p); break;
    case Figure::Flower: flower(p); break;
    case Figure::Water: water(p); break;
    case Figure::Heart: heart(p); break;
    }
}

} // namespace

void drawFigures(QPainter &painter, const QRectF &box, const QList<Figure> &figures)
{
    // An empty list or box draws nothing, which also keeps count from being zero in the division
    // below.
    if (figures.isEmpty() || box.isEmpty())
        return;
    const auto count = static_cast<qreal>(figures.size());
    // Each figure gets a square whose side is the smaller of an even share of the width and the
    // full height; for a 300 by 100 box and two figures, side is min(150, 100) = 100.
    const qreal side = std::min(box.width() / count, box.height());
    // The row, count times side wide, is centred in the box: in that example it starts 100 left of
    // the centre and 50 above it.
    const qreal left = box.center().x() - side * count / 2;
    const qreal top = box.center().y() - side / 2;
    for (qsizetype i = 0; i < figures.size(); ++i) {
        // save and restore keep each figure's transform, pen, brush and antialiasing from reaching
        // the next figure or the caller.
        painter.save();
        painter.translate(left + side * static_cast<qreal>(i), top);
        // Scaling by side / kUnit maps the 100 unit drawing square onto the figure's square.
        painter.scale(side / kUnit, side / kUnit);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFigure(painter, figures.at(i));
        painter.restore();
    }
}

} // namespace tv::pack
