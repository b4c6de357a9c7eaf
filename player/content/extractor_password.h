#pragma once

namespace tv::pass {

// Where the extractor finds the archive password when its switch is a bare "-hp": the child's
// own environment, which only its owner can read, unlike its command line.
inline constexpr char kPasswordVariable[] = "TOVIREAD_PASS_PASSWORD";

} // namespace tv::pass
