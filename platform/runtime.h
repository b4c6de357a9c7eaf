#pragma once

#include <QString>

namespace tv {

// A folder that only this user can enter, for the programs' sockets and lock files:
// $XDG_RUNTIME_DIR when it is a folder owned by this user, otherwise <temp>/toviread-<uid>,
// created with rights 0700 when missing. Empty when neither can be had safely (for example
// when the fallback folder belongs to another user).
QString runtimeDir();

} // namespace tv
