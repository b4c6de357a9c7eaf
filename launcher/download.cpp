#include "launcher/download.h"

#include "controls/download/bkdlcontrol.h"

namespace tv::launcher {

QString download(bkDLControl &control, const QString &url, const QString &folder)
{
    control.setFileURL(url);
    control.setSaveFilePath(folder);
    return control.BeginDownload(true) ? control.SaveFileName() : QString();
}

} // namespace tv::launcher
