#pragma once

#include <QString>

namespace tv {
class bkDLControl;
class Store;
} // namespace tv

namespace tv::launcher {

// Fetches the program file at url with control and installs it in the store root, under the
// last segment of url, only when its signature file (url + ".sig", see program_signature)
// verifies with updateKey for that name and names a version above the one the store recorded
// for it. Both are downloaded into a private folder inside the root first; an accepted file
// gets its run bit, its version is recorded, and it replaces the installed one in one rename.
// Otherwise everything downloaded is discarded and the installed file stays as it was.
// True when the new file was installed.
bool installProgramFile(bkDLControl &control, const QString &url, const Store &store,
                        const QString &updateKey);

} // namespace tv::launcher
