#pragma once

#include <QString>

#include <memory>

namespace tv {

class frmMain;

// What follows a successful login: the user is recorded as the last one on this computer
// (the offline shelf's resume follows them), the catalog window loads when it is not loaded, its
// browser posts the registration to the client server, the launcher learns that the main
// window is up ("enterMain@0@" + id + "@" + pw, id and pw as link fields), and the window
// shows.
void enterCatalog(std::unique_ptr<frmMain> &catalog, const QString &userId,
                  const QString &password);

} // namespace tv
