#pragma once

#include <QString>

namespace tv {
class bkDLControl;
}

namespace tv::launcher {

// Downloads url into folder with control and waits for the end, as every download of the
// launcher does. The file written, or "" when the download failed, was cancelled or could
// not start because the control was busy.
QString download(bkDLControl &control, const QString &url, const QString &folder);

} // namespace tv::launcher
