#pragma once

#include <QRect>

namespace tv {

// The full-screen layout shared by the catalog window and the web window, computed in twips
// as the windows state it and converted to pixels.
struct ScreenLayout
{
    QRect window;  // left 0, top 0, screen width, screen height + 20 twips
    QRect browser; // left -50, top 0, window width + 80, window height + 20 twips
    int buttonsLeft = 0; // left of the window buttons: screen width minus buttonsFromRight
};

ScreenLayout screenLayout(QSize screenPixels, int buttonsFromRightTwips);

// The primary screen's size in pixels; 1280 x 800 when no screen is known.
QSize primaryScreenSize();

} // namespace tv
