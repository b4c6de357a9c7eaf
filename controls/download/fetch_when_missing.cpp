/*
 * Downloads url into folder through the control and waits for the end, but only when file does not
 * already exist.
 */
#include "controls/download/fetch_when_missing.h"

#include "controls/download/bkdlcontrol.h"

#include <QFileInfo>

namespace tv {

void fetchWhenMissing(bkDLControl &control, const QString &file, const QString &url,
                      const QString &folder)
{
    // The check is on file as the caller names it, not on the control's SaveFileName.
    if (QFileInfo::exists(file))
        return;
    control.setFileURL(url);
    control.setSaveFilePath(folder);
    control.BeginDownload(true);
}

} // namespace tv
