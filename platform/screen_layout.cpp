/*
 * Computes full-screen window and browser rectangles in twips from the screen's pixel size, and
 * supplies the primary screen's size.
 */
#include "platform/screen_layout.h"

#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace tv {

ScreenLayout screenLayout(QSize screenPixels, int buttonsFromRightTwips)
{
    const int screenWidth = screenPixels.width() * kTwipsPerPixel;
    const int screenHeight = screenPixels.height() * kTwipsPerPixel;
    const int windowWidth = screenWidth;
    // The window is 20 twips taller than the screen; the browser starts 50 twips left of it and is
    // 80 twips wider and 20 twips taller again.
    const int windowHeight = screenHeight + 20;
    ScreenLayout layout;
    layout.window = twipsRect(0, 0, windowWidth, windowHeight);
    layout.browser = twipsRect(-50, 0, windowWidth + 80, windowHeight + 20);
    // The buttons' left edge is a distance from the right edge in twips, converted back to pixels.
    layout.buttonsLeft = twipsToPixels(screenWidth - buttonsFromRightTwips);
    return layout;
}

QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1280, 800);
}

} // namespace tv
