#pragma once

#include <cmath>

namespace tv::controls {

// Rounds to the nearest whole number, ties to the even one (the Basic rounding the controls'
// arithmetic is defined with: 12.5 gives 12, 13.5 gives 14).
inline long roundHalfEven(double value)
{
    return std::lrint(value); // the default floating-point rounding mode is ties-to-even
}

} // namespace tv::controls
