#pragma once

#include <QString>

namespace tv {
class bkDLControl;
}

namespace tv::launcher {

// Fetches the program file at url with control and installs it in folder, under the last
// segment of url, only when its detached signature (url + ".sig", 64 bytes of Ed25519 over
// the name, a NUL and the file) verifies with updateKey. Both are downloaded into a private folder inside folder
// first; a verified file gets its run bit and then replaces the installed one in one rename.
// Otherwise everything downloaded is discarded and the installed file stays as it was.
// True when the new file was installed.
bool installProgramFile(bkDLControl &control, const QString &url, const QString &folder,
                        const QString &updateKey);

} // namespace tv::launcher
