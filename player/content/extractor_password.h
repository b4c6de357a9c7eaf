#pragma once

namespace tv {

// Where the extractor finds the archive password when its switch is a bare "-hp": the child's
// own environment, which only its owner can read, unlike its command line. The player sets it,
// the extractor reads it.
inline constexpr char kExtractorPasswordVariable[] = "TOVIREAD_PASS_PASSWORD";

} // namespace tv
