#pragma once

#include "controls/system_colors.h"

namespace tv::controls {

// Mixes colour a into colour b by weight alpha (0..255) per channel:
// (255 - alpha) * b / 255 + alpha * a / 255, rounded ties to even. alpha 255 gives a,
// alpha 0 gives b. A colour that cannot be resolved counts as white.
OleColor BlendColors(OleColor a, OleColor b, int alpha);

} // namespace tv::controls
