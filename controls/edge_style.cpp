#include "controls/edge_style.h"

#include "controls/system_colors.h"

#include <QPainter>

#include <array>

namespace tv::controls {

namespace {

constexpr int kNone = -1;

// Colours of the four lines for each combination of inner (row) and outer (column) border
// bits. A line given alone is drawn in the outer position with its own colours.
using EdgeTable = std::array<int, 16>;
constexpr EdgeTable kTopLeftInner{
    kNone, kNone,           kNone,           kNone,
    kNone, ButtonHighlight, ButtonHighlight, kNone,
    kNone, DarkShadow3D,    DarkShadow3D,    kNone,
    kNone, kNone,           kNone,           kNone};
constexpr EdgeTable kTopLeftOuter{
    kNone,           Light3D, ButtonShadow, kNone,
    ButtonHighlight, Light3D, ButtonShadow, kNone,
    DarkShadow3D,    Light3D, ButtonShadow, kNone,
    kNone,           Light3D, ButtonShadow, kNone};
constexpr EdgeTable kBottomRightInner{
    kNone, kNone,        kNone,        kNone,
    kNone, ButtonShadow, ButtonShadow, kNone,
    kNone, Light3D,      Light3D,      kNone,
    kNone, kNone,        kNone,        kNone};
constexpr EdgeTable kBottomRightOuter{
    kNone,        DarkShadow3D, ButtonHighlight, kNone,
    ButtonShadow, DarkShadow3D, ButtonHighlight, kNone,
    Light3D,      DarkShadow3D, ButtonHighlight, kNone,
    kNone,        DarkShadow3D, ButtonHighlight, kNone};

// One ring of lines: top and left in one colour, then bottom and right in the other.
void drawRing(QPainter &painter, const QRect &r, int topLeft, int bottomRight)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const int right = r.x() + r.width() - 1;
    const int bottom = r.y() + r.height() - 1;
    if (topLeft != kNone) {
        const QColor color = systemColor(topLeft).value_or(Qt::black);
        painter.fillRect(QRect(r.x(), r.y(), r.width(), 1), color);
        painter.fillRect(QRect(r.x(), r.y(), 1, r.height()), color);
    }
    if (bottomRight != kNone) {
        const QColor color = systemColor(bottomRight).value_or(Qt::black);
        painter.fillRect(QRect(r.x(), bottom, r.width(), 1), color);
        painter.fillRect(QRect(right, r.y(), 1, r.height()), color);
    }
}

} // namespace

void drawEdge(QPainter &painter, const QRect &rect, int edge)
{
    const size_t index = static_cast<size_t>(edge & 0xF);
    drawRing(painter, rect, kTopLeftOuter[index], kBottomRightOuter[index]);
    drawRing(painter, rect.adjusted(1, 1, -1, -1), kTopLeftInner[index], kBottomRightInner[index]);
}

} // namespace tv::controls
