#pragma once

#include <QString>

namespace tv::book {

// How fast narration and hot-spot sounds play, chosen on the book window's toolbar.
enum class NarrationSpeed { Slow, Normal, Fast };

inline constexpr NarrationSpeed kNarrationSpeeds[] = {NarrationSpeed::Slow, NarrationSpeed::Normal,
                                                      NarrationSpeed::Fast};

// The playback rate: 0.75, 1 or 1.25.
double rateOf(NarrationSpeed speed);
// The toolbar's words: "慢", "正常", "快".
QString captionOf(NarrationSpeed speed);

} // namespace tv::book
