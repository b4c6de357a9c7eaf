#pragma once

// The size of the book window's page spread on screen, which the book pictures are made for.
namespace tv::book {

inline constexpr int kPageWidth = 932;  // W: the spread's width on screen
inline constexpr int kPageHeight = 579; // H: its height

} // namespace tv::book
