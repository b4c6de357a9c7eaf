#pragma once

#include "player/session/child_mode.h"
#include "player/session/input_filter.h"
#include "player/session/tray.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

namespace tv {

// The values the whole player shares for its run, gathered in one place. The program makes
// one, after its QApplication, and every window reaches it through programValues().
struct ProgramValues
{
    ProgramValues();
    ~ProgramValues();
    ProgramValues(const ProgramValues &) = delete;
    ProgramValues &operator=(const ProgramValues &) = delete;

    // The login, kept after a successful login: each the trimmed text of its field.
    QString userId;
    QString password;
    // The client type in queries and the login message.
    static constexpr auto kClientType = "0";

    // The notification-area icon; one window is registered at a time.
    Tray tray;
    // The stand-in for the two input hooks, installed while the catalog window is loaded.
    InputFilter hooks;
    // Child mode as the settings ask for it (off unless the program sets it at start).
    ChildMode childMode;

    // Set by the page command that switches the animation window's controls.
    qint16 animationControls = 0;
    // Left by the page command that starts an animation, for the animation window: the
    // chosen animation's place in its list, the list's id and the animation's file name.
    qint16 animationPosition = 0;
    qint16 animationListId = 0;
    QString animationFileName;
    // The animation lists fetched in this run, by list id (0 to 50); "" = not fetched.
    std::array<QString, 51> animationLists;
    // The book or animation window while it is hidden by its own minimise button.
    QPointer<QWidget> minimizedChild;
    // The content list of the book opened last, line breaks removed; the book window's
    // extraction pass works it off.
    QString currentContentList;
};

// The player's one set of program-wide values; it must exist.
ProgramValues &programValues();

// The name under which the launcher holds its instance lock.
inline constexpr auto kLauncherProgram = "toviread";
// The name under which the player holds its instance lock.
inline constexpr auto kPlayerProgram = "toviread-player";

// Ends the launcher recorded in the launcher's instance lock, and nothing else.
void endLauncher();

// Ends the player: every window closes and the event loop ends.
void endProgram();

} // namespace tv
