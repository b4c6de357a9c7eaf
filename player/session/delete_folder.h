#pragma once

#include <QString>

namespace tv {

// Deletes the folder path with everything below it, read-only entries included. Failures are
// silent. confirm is kept for the callers' sake: no dialog is ever shown.
void deleteFolder(const QString &path, bool confirm = false);

// Deletes the files directly inside path; the folder and its subfolders stay.
void deleteFilesIn(const QString &path);

} // namespace tv
