#pragma once

#include <QRect>

class QPainter;

namespace tv::controls {

// Border parts of a Windows edge: an outer and an inner line, each raised or sunken.
enum EdgeBorder : int {
    RaisedOuter = 0x1,
    SunkenOuter = 0x2,
    RaisedInner = 0x4,
    SunkenInner = 0x8,
    EdgeRaised = RaisedOuter | RaisedInner, // 5
    EdgeSunken = SunkenOuter | SunkenInner, // 10
};

// Draws a 3D edge on all four sides of rect (right and bottom exclusive) the way the
// Windows edge drawing does with the desktop's button-face family of colours: the outer
// line along the rect, the inner line one pixel inside it when both are given. The lines of
// the bottom and right sides are drawn last and own the two far corners. Edge 0 draws
// nothing.
void drawEdge(QPainter &painter, const QRect &rect, int edge);

} // namespace tv::controls
