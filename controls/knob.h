#pragma once

#include "controls/system_colors.h"

class QImage;

namespace tv::controls {

class LineGS;

// The switch knob's body weight for ring i of a knob of radius iCircle:
// round(255 / iCircle * i), ties to even (0 at the centre, 255 at the rim).
int knobBodyWeight(int i, int iCircle);

// Paints the switch knob around (x, y) onto surface through lines (one read, one write):
// a grey halo (one ring for the small size, two for the normal one), a fringe of two
// lightened rings, then a body that fades from mcolor at radius iCircle to white at the
// centre.
void mon_gradient(LineGS &lines, QImage &surface, bool small, OleColor mcolor, int x, int y,
                  int iCircle);

} // namespace tv::controls
