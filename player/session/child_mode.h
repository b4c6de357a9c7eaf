#pragma once

#include "base/result.h"
#include "player/session/parent_gate.h"

#include <initializer_list>
#include <optional>

class QWidget;

namespace tv {

class Settings;

// Child mode as the settings ask for it: off, or on with the parent gate over the parent PIN.
class ChildMode
{
public:
    ChildMode() = default; // off

    // Child mode from ChildMode and ParentPin. Refused (the text says why, for the user) when
    // it is on without a well-formed PIN record: a window no one could leave is never shown.
    static Result<ChildMode> fromSettings(const Settings &settings);

    bool isOn() const { return m_on; }
    // The program's one gate, so a lockout holds in every window.
    ParentGate &gate() { return m_gate; }

private:
    bool m_on = false;
    ParentGate m_gate;
};

// The program's child mode from the settings at start. When it is refused the user is told
// why (a message box, and the log) and there is none: the program then ends without a window.
std::optional<ChildMode> startChildMode(const Settings &settings);

// Puts window under the program's child mode when it is on (nothing otherwise): full screen,
// above other windows; closing it from outside (the window's manager, Alt+F4), Escape and a
// plain click on the buttons do not leave; a press held on one of buttons (the window's own
// minimise and close controls) goes through the parent gate. Called once, before the window
// is first shown.
void installChildMode(QWidget &window, std::initializer_list<QWidget *> buttons);

} // namespace tv
