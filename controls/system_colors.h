#pragma once

#include <QColor>
#include <QtGlobal>

#include <optional>

// Colour values as the controls store them: red in the lowest byte, green in the second,
// blue in the third. A value whose top bit is set names a system colour by its index
// (&H8000000F is the button face).
namespace tv::controls {

using OleColor = quint32;

// System colour indices the controls use.
enum SystemColor : int {
    ButtonFace = 15,
    ButtonShadow = 16,
    GrayText = 17,
    ButtonText = 18,
    ButtonHighlight = 20,
    DarkShadow3D = 21,
    Light3D = 22,
    InfoText = 23,
    InfoBackground = 24,
};

constexpr OleColor systemColorValue(int index)
{
    return 0x80000000u | static_cast<quint32>(index);
}

constexpr OleColor rgbValue(int red, int green, int blue)
{
    return static_cast<quint32>(red) | static_cast<quint32>(green) << 8
        | static_cast<quint32>(blue) << 16;
}

// The desktop's colour for a system colour index (0..30), taken from the application
// palette the way the Windows colours map onto Qt's roles; nullopt for other indices.
std::optional<QColor> systemColor(int index);

// Resolves a colour value to a real colour: plain values (top byte 0 or 2) give their
// red, green and blue bytes, system colours the desktop's colour. Anything else cannot be
// resolved.
std::optional<QColor> resolveColor(OleColor value);

// The colour value of a real colour (alpha dropped).
OleColor toOleColor(const QColor &color);

} // namespace tv::controls
