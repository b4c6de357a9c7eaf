#include "player/book/book_scale.h"

#include <algorithm>
#include <cmath>

namespace tv::book {

namespace {

// The original layout at 1280 x 800: the 975 x 848 frame picture, 305 pixels of screen beside
// it, its top 80 pixels above the screen, its bottom 32 pixels above the screen's bottom, and
// its board (below the hanging bookmark) starting 230 pixels below its top.
constexpr int kFrameWidth = 975;
constexpr int kFrameHeight = 848;
constexpr int kSideMargins = 1280 - kFrameWidth;
constexpr int kAreaTop = -80;
constexpr int kBottomMargin = 800 - (kFrameHeight + kAreaTop);
constexpr int kBoardTop = 230;

int roundEven(double value)
{
    return static_cast<int>(std::lrint(value));
}

} // namespace

BookScale BookScale::toFit(QSize window, int toolbarHeight)
{
    const int byWidth = (window.width() - kSideMargins) * kSteps / kFrameWidth;
    const int byHeight = (window.height() - toolbarHeight - kBottomMargin) * kSteps
                         / (kFrameHeight - kBoardTop);
    return BookScale(std::max(kSteps, std::min(byWidth, byHeight)));
}

int BookScale::length(int layout) const
{
    return roundEven(layout * factor());
}

QPoint BookScale::point(QPoint layout) const
{
    return {length(layout.x()), length(layout.y())};
}

QSize BookScale::size(QSize layout) const
{
    return {length(layout.width()), length(layout.height())};
}

QRect BookScale::rect(const QRect &layout) const
{
    const QPoint topLeft = point(layout.topLeft());
    const QPoint end = point(layout.topLeft() + QPoint(layout.width(), layout.height()));
    return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

int BookScale::toLayout(int drawn) const
{
    // The layout pixel whose drawn run, from length(p) up to length(p + 1), holds drawn.
    int p = int(std::floor(drawn / factor()));
    while (length(p) > drawn)
        --p;
    while (length(p + 1) <= drawn)
        ++p;
    return p;
}

QPoint BookScale::toLayout(QPoint drawn) const
{
    return {toLayout(drawn.x()), toLayout(drawn.y())};
}

int BookScale::areaTop(int height) const
{
    if (isOne())
        return kAreaTop;
    return std::min(kAreaTop, height - kBottomMargin - length(kFrameHeight));
}

} // namespace tv::book
