#pragma once

#include <QString>

namespace tv {

class bkDLControl;

// Fetches url into folder with control, waiting for the end, unless file is there already.
// A failed download leaves nothing; the caller finds the file missing.
void fetchWhenMissing(bkDLControl &control, const QString &file, const QString &url,
                      const QString &folder);

} // namespace tv
