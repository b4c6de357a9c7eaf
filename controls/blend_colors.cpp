/*
 * Blends two OLE colours channel by channel after resolving each to a QColor, and packs the result
 * back with rgbValue.
 */
#include "controls/blend_colors.h"

#include "controls/rounding.h"

namespace tv::controls {

OleColor BlendColors(OleColor a, OleColor b, int alpha)
{
    const QColor colorA = resolveColor(a).value_or(Qt::white);
    const QColor colorB = resolveColor(b).value_or(Qt::white);
    const auto mix = [alpha](int channelA, int channelB) {
        // Example: alpha 128, a's red 255, b's red 0: 127 * 0 / 255 + 128 * 255 / 255 = 128, so
        // red is 128.
        return static_cast<int>(
            roundHalfEven((255 - alpha) * channelB / 255.0 + alpha * channelA / 255.0));
    };
    return rgbValue(mix(colorA.red(), colorB.red()), mix(colorA.green(), colorB.green()),
                    mix(colorA.blue(), colorB.blue()));
}

} // namespace tv::controls
