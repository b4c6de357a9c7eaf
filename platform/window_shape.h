#pragma once

#include <QRegion>
#include <QSize>

class QWidget;

namespace tv {

// A rectangle of size with rounded corners whose ellipses are ellipseWidth by ellipseHeight
// pixels, as the system's rounded-rectangle region makes it.
QRegion roundedRegion(QSize size, int ellipseWidth, int ellipseHeight);

// Cuts window to its own size with rounded corners.
void roundWindow(QWidget *window, int ellipseWidth, int ellipseHeight);

// Lets the window manager move window with the pointer while the left button is held. Called
// from a mouse-move handler of the strip that serves as title; without the button it does
// nothing.
void dragWindow(QWidget *window);

} // namespace tv
