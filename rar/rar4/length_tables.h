#pragma once

// Match length codes of the RAR 2.0 and 2.9 LZ decoders: a slot's base length and the number
// of extra bits that follow it, for long matches (28 slots) and for the short matches that
// reuse a recent distance (8 slots).

#include <cstdint>

namespace tv::rar {

inline constexpr std::uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,
                                                 12, 14, 16, 20, 24, 28, 32,  40,  48,  56,
                                                 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

} // namespace tv::rar
