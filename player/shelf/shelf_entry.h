#pragma once

#include <memory>

class QWidget;

namespace tv::shelf {

class frmShelf;

// What follows the login window's request for the offline shelf: the shelf is made when it is
// not there yet, reads the store's books again and shows full screen with the first book
// focused, the login window hides and the tray icon brings back the shelf; closing the shelf
// shows the login window again, the tray icon's window once more.
void enterShelf(std::unique_ptr<frmShelf> &shelf, QWidget &login);

} // namespace tv::shelf
