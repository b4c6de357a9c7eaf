#pragma once

#include <QtMath>

namespace tv {

// Window layouts are given in twips; the screen has 15 twips per pixel (96 dots per inch).
constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    // Rounded to the nearest whole pixel, halves away from zero.
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

} // namespace tv
