/*
 * Gives each narration speed its playback rate and button caption; Normal, or any unnamed value,
 * falls through to rate 1.0 and the normal caption.
 */
#include "player/book/narration_speed.h"

namespace tv::book {

double rateOf(NarrationSpeed speed)
{
    switch (speed) {
    case NarrationSpeed::Slow: return 0.75;
    case NarrationSpeed::Fast: return 1.25;
    case NarrationSpeed::Normal: break;
    }
    return 1.0;
}

QString captionOf(NarrationSpeed speed)
{
    switch (speed) {
    case NarrationSpeed::Slow: return QStringLiteral("慢");
    case NarrationSpeed::Fast: return QStringLiteral("快");
    case NarrationSpeed::Normal: break;
    }
    return QStringLiteral("正常");
}

} // namespace tv::book
