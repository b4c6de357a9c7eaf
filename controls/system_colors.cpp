#include "controls/system_colors.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace tv::controls {

namespace {

// Where each Windows system colour lives in a Qt palette. The pairs follow the way Qt's own
// Windows platform fills its palette from the system colours, read backwards.
struct PaletteSource
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr std::array<PaletteSource, 31> kSources{{
    {QPalette::Active, QPalette::Button},           // 0 scroll bar
    {QPalette::Active, QPalette::Dark},             // 1 desktop
    {QPalette::Active, QPalette::Highlight},        // 2 active caption
    {QPalette::Inactive, QPalette::Highlight},      // 3 inactive caption
    {QPalette::Active, QPalette::Window},           // 4 menu
    {QPalette::Active, QPalette::Base},             // 5 window
    {QPalette::Active, QPalette::WindowText},       // 6 window frame
    {QPalette::Active, QPalette::WindowText},       // 7 menu text
    {QPalette::Active, QPalette::Text},             // 8 window text
    {QPalette::Active, QPalette::HighlightedText},  // 9 caption text
    {QPalette::Active, QPalette::Button},           // 10 active border
    {QPalette::Inactive, QPalette::Button},         // 11 inactive border
    {QPalette::Active, QPalette::Mid},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},        // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},  // 14 highlighted text
    {QPalette::Active, QPalette::Button},           // 15 button face
    {QPalette::Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text},           // 17 grey text
    {QPalette::Active, QPalette::ButtonText},       // 18 button text
    {QPalette::Disabled, QPalette::WindowText},     // 19 inactive caption text
    {QPalette::Active, QPalette::Light},            // 20 button highlight
    {QPalette::Active, QPalette::Shadow},           // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},      // 23 tooltip text
    {QPalette::Active, QPalette::ToolTipBase},      // 24 tooltip background
    {QPalette::Active, QPalette::Button},           // 25 (unused index)
    {QPalette::Active, QPalette::Link},             // 26 hot-tracked item
    {QPalette::Active, QPalette::Highlight},        // 27 active caption gradient
    {QPalette::Inactive, QPalette::Highlight},      // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},        // 29 menu highlight
    {QPalette::Active, QPalette::Window},           // 30 menu bar
}};

} // namespace

std::optional<QColor> systemColor(int index)
{
    if (index < 0 || index >= static_cast<int>(kSources.size()))
        return std::nullopt;
    const PaletteSource source = kSources[static_cast<size_t>(index)];
    // Colour values hold 8 bits per channel.
    return QColor(QGuiApplication::palette().color(source.group, source.role).rgb());
}

std::optional<QColor> resolveColor(OleColor value)
{
    switch (value >> 24) {
    case 0x00:
    case 0x02:
        return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    case 0x80:
        return systemColor(static_cast<int>(value & 0xFFFFFF));
    default:
        return std::nullopt;
    }
}

OleColor toOleColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return rgbValue(rgb.red(), rgb.green(), rgb.blue());
}

} // namespace tv::controls
