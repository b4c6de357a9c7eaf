/*
 * Works out, in pixels, where the animation screen's parts go for a screen of the given pixel
 * size. It computes in twips and converts only the finished rectangles. The window is 20 twips
 * taller than the screen, and the browser is larger still, reaching past both sides and the
 * bottom. buttonsLeft lies buttonsFromRightTwips twips short of the screen's right edge.
 */
#include "player/animation/screen_layout.h"

#include "platform/twips.h"

namespace tv {

ScreenLayout screenLayout(QSize screenPixels, int buttonsFromRightTwips)
{
    const int screenWidth = screenPixels.width() * kTwipsPerPixel;
    const int screenHeight = screenPixels.height() * kTwipsPerPixel;
    const int windowWidth = screenWidth;
    const int windowHeight = screenHeight + 20;
    const auto pixels = [](int left, int top, int width, int height) {
        return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                     twipsToPixels(height));
    };
    ScreenLayout layout;
    layout.window = pixels(0, 0, windowWidth, windowHeight);
    // The browser starts 50 twips left of the window and is 80 twips wider, so it overhangs 30
    // twips on the right as well.
    layout.browser = pixels(-50, 0, windowWidth + 80, windowHeight + 20);
    layout.buttonsLeft = twipsToPixels(screenWidth - buttonsFromRightTwips);
    return layout;
}

} // namespace tv
