#pragma once

#include <Qt>

// The button and shift codes the controls' mouse events carry to their hosts. Header-only:
// the download control, which the launcher links without the other controls, uses them too.
namespace tv::controls {

// Sum of 1 left, 2 right, 4 middle; other buttons count 0.
inline int vbButton(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
         | (buttons & Qt::MiddleButton ? 4 : 0);
}

// Sum of 1 Shift, 2 Ctrl, 4 Alt.
inline int vbShift(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
         | (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace tv::controls
