/*
 * Shapes and moves frameless windows: a row-by-row mask for rounded corners, and a system move
 * driven by the left button.
 */
#include "platform/window_shape.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tv {

QRegion roundedRegion(QSize size, int ellipseWidth, int ellipseHeight)
{
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return {};
    // Each corner radius is at most half the side, so corners on opposite sides never overlap.
    const double radiusX = std::min(ellipseWidth, width) / 2.0;
    const double radiusY = std::min(ellipseHeight, height) / 2.0;
    if (radiusX <= 0 || radiusY <= 0)
        return QRegion(0, 0, width, height);
    QRegion region;
    for (int y = 0; y < height; ++y) {
        // Vertical distance of the row's centre from the corner ellipses' centres.
        const double centre = y + 0.5;
        // dy is 0 for rows between the two corner bands, so those rows are full width. For
        // example, with both radii 10, the top row's centre is 0.5, so dy is 9.5 and ratio 0.95;
        // sqrt(0.0975) is 0.312, giving an inset of lround(6.88), which is 7.
        const double dy = std::max({radiusY - centre, centre - (height - radiusY), 0.0});
        const double ratio = std::min(dy / radiusY, 1.0);
        const int inset =
            static_cast<int>(std::lround(radiusX - radiusX * std::sqrt(1.0 - ratio * ratio)));
        // A row whose inset would consume the whole width is left out.
        if (width - 2 * inset > 0)
            region += QRect(inset, y, width - 2 * inset, 1);
    }
    return region;
}

void roundWindow(QWidget *window, int ellipseWidth, int ellipseHeight)
{
    if (window)
        window->setMask(roundedRegion(window->size(), ellipseWidth, ellipseHeight));
}

void dragWindow(QWidget *window)
{
    if (!window || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    // The move goes through the top-level window's native handle, and nothing happens while that
    // handle does not exist.
    if (QWindow *handle = window->window()->windowHandle())
        handle->startSystemMove();
}

} // namespace tv
