#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <span>

// The nine page templates a content list can name (its entries' second sub-field): each lays a
// fixed set of hot spots over the 932 x 578 page spread. Hot spot i narrates the file
// i + 1 ".mp3"; the order of the table is the narration order, not the position. The book
// window builds its templates from this table, and the content tool checks books against it.
namespace tv::templates {

// One hot spot: the click area and the slightly larger outline shown over it, in pixels
// relative to the template's top-left corner.
struct HotSpot
{
    QRect label;
    QRect shape;
};

inline constexpr int kFirstTemplate = 1;
inline constexpr int kLastTemplate = 9;

namespace detail {

struct Spot
{
    int lx, ly, lw, lh; // the click area
    int sx, sy, sw, sh; // the outline
};

inline constexpr std::array<Spot, 3> kSample1{{
    {60, 62, 369, 193, 46, 54, 393, 223},
    {60, 298, 363, 211, 46, 286, 393, 233},
    {498, 66, 377, 441, 492, 56, 393, 463},
}};
inline constexpr std::array<Spot, 5> kSample2{{
    {54, 74, 265, 207, 46, 60, 279, 229},
    {50, 320, 263, 195, 44, 310, 281, 213},
    {382, 312, 229, 207, 376, 300, 241, 229},
    {636, 314, 237, 205, 626, 302, 259, 227},
    {384, 70, 489, 205, 378, 54, 509, 237},
}};
inline constexpr std::array<Spot, 3> kSample3{{
    {66, 248, 143, 189, 52, 238, 177, 215},
    {58, 66, 797, 83, 46, 62, 835, 97},
    {262, 192, 611, 321, 248, 176, 633, 355},
}};
inline constexpr std::array<Spot, 3> kSample4{{
    {70, 116, 341, 361, 60, 84, 359, 403},
    {542, 88, 309, 241, 524, 66, 345, 265},
    {580, 364, 241, 135, 528, 348, 337, 169},
}};
inline constexpr std::array<Spot, 2> kSample5{{
    {606, 84, 85, 369, 606, 80, 95, 399},
    {740, 110, 81, 335, 736, 84, 89, 391},
}};
inline constexpr std::array<Spot, 5> kSample6{{
    {82, 74, 329, 273, 72, 64, 351, 293},
    {80, 422, 153, 103, 76, 420, 165, 107},
    {258, 422, 153, 105, 250, 418, 171, 109},
    {530, 426, 317, 97, 522, 420, 331, 105},
    {534, 90, 319, 253, 510, 72, 357, 283},
}};
inline constexpr std::array<Spot, 1> kSample7{{
    {50, 82, 821, 441, 44, 66, 845, 461},
}};
inline constexpr std::array<Spot, 2> kSample8{{
    {72, 60, 787, 85, 56, 58, 815, 99},
    {76, 180, 773, 335, 58, 170, 809, 353},
}};
inline constexpr std::array<Spot, 2> kSample9{{
    {70, 90, 345, 401, 56, 74, 371, 437},
    {508, 80, 357, 429, 500, 72, 375, 445},
}};

inline constexpr std::array<std::span<const Spot>, kLastTemplate> kTemplates{
    kSample1, kSample2, kSample3, kSample4, kSample5, kSample6, kSample7, kSample8, kSample9,
};

inline std::span<const Spot> spots(int templateNumber)
{
    if (templateNumber < kFirstTemplate || templateNumber > kLastTemplate)
        return {};
    return kTemplates[static_cast<size_t>(templateNumber - kFirstTemplate)];
}

} // namespace detail

// The template a page table item names: "1" to "9" give 1 to 9, any other text 0.
inline int numberOf(const QString &field)
{
    if (field.size() != 1 || field.at(0) < u'1' || field.at(0) > u'9')
        return 0;
    return field.at(0).unicode() - u'0';
}

// The number of hot spots (and narration files) of a template: 3, 5, 3, 3, 2, 5, 1, 2, 2 for
// templates 1 to 9; 0 for a number outside 1 to 9.
inline int mp3Number(int templateNumber)
{
    return static_cast<int>(detail::spots(templateNumber).size());
}

// The hot spots of a template in narration order; empty for a number outside 1 to 9.
inline QList<HotSpot> hotSpots(int templateNumber)
{
    QList<HotSpot> result;
    for (const detail::Spot &s : detail::spots(templateNumber))
        result.append({QRect(s.lx, s.ly, s.lw, s.lh), QRect(s.sx, s.sy, s.sw, s.sh)});
    return result;
}

} // namespace tv::templates
