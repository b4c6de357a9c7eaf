#pragma once

#include <QRegion>
#include <QSize>

namespace tv::controls {

// The region of the rounded rectangle (0, 0, size) whose corners are quarters of an ellipse
// ellipseSize pixels wide and high (a window shape). The ellipse is limited to the size;
// 0 or less gives the plain rectangle.
QRegion roundedRegion(QSize size, int ellipseSize);

} // namespace tv::controls
