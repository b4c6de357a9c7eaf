#pragma once

#include <QRegion>
#include <QSize>

class QWidget;

namespace tv {

// The region of the rectangle (0, 0, size) whose corners are quarters of an ellipse
// ellipseWidth by ellipseHeight pixels (a window shape). The ellipse is limited to the size;
// 0 or less gives the plain rectangle.
QRegion roundedRegion(QSize size, int ellipseWidth, int ellipseHeight);

// Cuts window to its own size with rounded corners.
void roundWindow(QWidget *window, int ellipseWidth, int ellipseHeight);

// Lets the window manager move window with the pointer while the left button is held. Called
// from a mouse-move handler of the strip that serves as title; without the button it does
// nothing.
void dragWindow(QWidget *window);

} // namespace tv
