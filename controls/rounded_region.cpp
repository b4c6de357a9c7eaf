/*
 * Builds a rounded-rectangle region one pixel row at a time, indenting each row by where the
 * corner ellipse crosses the row's centre.
 */
#include "controls/rounded_region.h"

#include <algorithm>
#include <cmath>

namespace tv::controls {

QRegion roundedRegion(QSize size, int ellipseSize)
{
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return {};
    // The ellipse is clamped to the size, so 49 by 30 with 26 gives both radii 13.
    const double radiusX = std::min(ellipseSize, width) / 2.0;
    const double radiusY = std::min(ellipseSize, height) / 2.0;
    if (radiusX <= 0 || radiusY <= 0)
        return QRegion(0, 0, width, height);
    QRegion region;
    for (int y = 0; y < height; ++y) {
        // Vertical distance of the row's centre from the corner ellipses' centres.
        const double centre = y + 0.5;
        const double dy = std::max({radiusY - centre, centre - (height - radiusY), 0.0});
        const double ratio = std::min(dy / radiusY, 1.0);
        // Row 0 of that example: dy 12.5, ratio about 0.96, inset lround(13 - 13 × 0.27) = 9;
        // middle rows have dy 0 and inset 0.
        const int inset =
            static_cast<int>(std::lround(radiusX - radiusX * std::sqrt(1.0 - ratio * ratio)));
        // Rows narrowed to nothing are left out.
        if (width - 2 * inset > 0)
            region += QRect(inset, y, width - 2 * inset, 1);
    }
    return region;
}

} // namespace tv::controls
