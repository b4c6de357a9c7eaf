#include "player/shelf/shelf_entry.h"

#include "player/session/program_values.h"
#include "player/shelf/frm_shelf.h"

#include <QPointer>

namespace tv::shelf {

void enterShelf(std::unique_ptr<frmShelf> &shelf, QWidget &login)
{
    if (!shelf)
        shelf = std::make_unique<frmShelf>();
    QPointer<QWidget> back = &login;
    QObject::disconnect(shelf.get(), &frmShelf::closed, nullptr, nullptr);
    QObject::connect(shelf.get(), &frmShelf::closed, shelf.get(), [back] {
        if (!back)
            return;
        programValues().tray.add(back);
        back->show();
    });
    // The tray icon brings back the shelf (and a book minimised over it) while it is open.
    programValues().tray.add(shelf.get());
    login.hide();
    shelf->refill();
    shelf->show();
    shelf->raise();
    shelf->activateWindow();
}

} // namespace tv::shelf
