#pragma once

#include <Qt>

// The button and shift codes the controls' mouse events carry to their hosts.
namespace tv::controls {

// Sum of 1 left, 2 right, 4 middle; other buttons count 0.
int vbButton(Qt::MouseButtons buttons);
// Sum of 1 Shift, 2 Ctrl, 4 Alt.
int vbShift(Qt::KeyboardModifiers modifiers);

} // namespace tv::controls
