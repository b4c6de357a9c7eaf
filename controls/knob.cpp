/*
 * Paints the switch knob as rings drawn through one LineGS read and write, halo first and body
 * last.
 */
#include "controls/knob.h"

#include "controls/blend_colors.h"
#include "controls/line_gs.h"
#include "controls/rounding.h"

#include <QImage>

namespace tv::controls {

namespace {
constexpr OleColor kHalo = 0xDAD4CE;
constexpr OleColor kWhite = 0xFFFFFF;
} // namespace

int knobBodyWeight(int i, int iCircle)
{
    // For iCircle 10 and i 5, 25.5 * 5 is 127.5, which rounds to the even 128.
    return static_cast<int>(roundHalfEven(255.0 / iCircle * i));
}

void mon_gradient(LineGS &lines, QImage &surface, bool small, OleColor mcolor, int x, int y,
                  int iCircle)
{
    const auto ring = [&](int radius, OleColor color) {
        lines.CircleDIB(x, y, radius, radius, color, 1);
    };
    // Opens the buffer on the whole surface; every ring below draws into it until Array2Pic writes
    // it back.
    lines.DIB(&surface, surface.width(), surface.height());
    if (small) {
        ring(iCircle + 3, kHalo);
    } else {
        ring(iCircle + 5, kHalo);
        ring(iCircle + 6, kHalo);
    }
    ring(iCircle + 1, BlendColors(mcolor, kWhite, 100));
    ring(iCircle + 2, BlendColors(mcolor, kWhite, 50));
    // Rings from the rim inward at every integer radius fill the disc, each weight a step closer
    // to white.
    for (int i = iCircle; i >= 0; --i)
        ring(i, BlendColors(mcolor, kWhite, knobBodyWeight(i, iCircle)));
    lines.Array2Pic();
}

} // namespace tv::controls
