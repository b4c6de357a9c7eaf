#pragma once

#include "controls/system_colors.h"

#include <QImage>
#include <QString>

#include <vector>

namespace tv::controls {

// Draws anti-aliased ellipse outlines into a memory copy of a surface: DIB() reads the
// surface once, any number of CircleDIB() calls draw into the copy, Array2Pic() writes it
// back once. The surface is a 32-bit image the caller owns and keeps alive in between.
class LineGS
{
public:
    // Text of the message shown when CircleDIB() is called before DIB().
    static QString notOpenMessage();

    // Reads rows 0..H1-1 (columns 0..W1-1) of surface into the buffer and opens it. Parts
    // of the buffer the surface does not cover stay 0.
    void DIB(QImage *surface, int W1, int H1);

    // Draws the outline of the axis-aligned ellipse around (x1, y1) in Color. Thickness 1
    // samples the outline about every 0.53 pixel, any other value half as densely. Without
    // an open buffer it shows notOpenMessage() and draws nothing.
    void CircleDIB(int x1, int y1, int RadiusX, int RadiusY, OleColor Color, int Thickness);

    // Writes the whole buffer back to the surface and closes it; does nothing when closed.
    void Array2Pic();

    // Makes Color the current colour; a colour that cannot be resolved counts as black.
    void SetRGBComponents(OleColor Color);

    // One pixel (0xXXRRGGBB) painted in colour rgb with coverage 0..255: from 253 on it
    // takes the colour exactly, below that each channel becomes
    // (old * (255 - coverage) + coverage * new) / 256 with the remainder dropped.
    static quint32 paint(quint32 pixel, quint32 rgb, int coverage);

    bool isOpen() const { return m_open; }
    OleColor currentColor() const { return m_color; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The buffer entry of (x, y): 0xXXRRGGBB (blue, green, red, reserved bytes in memory).
    quint32 pixel(int x, int y) const { return m_pixels[static_cast<size_t>(x + y * m_width)]; }

private:
    void splat(float x, float y);
    void paintPixel(int x, int y, int coverage);

    QImage *m_surface = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::vector<quint32> m_pixels;
    bool m_open = false;
    OleColor m_color = 0;
    quint32 m_rgb = 0; // the current colour as 0x00RRGGBB
};

} // namespace tv::controls
