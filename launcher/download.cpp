#include "launcher/download.h"

#include "controls/download/bkdlcontrol.h"
#include "controls/download/save_file_name.h"

namespace tv::launcher {

QString download(bkDLControl &control, const QString &url, const QString &folder)
{
    // The file is the one asked for here: the control keeps its target for the whole download
    // and fails on redirects (FailOnRedirect stays set), whatever a handler sets meanwhile.
    const QString file = saveFileNameFor(url, folder);
    control.setFileURL(url);
    control.setSaveFilePath(folder);
    return control.BeginDownload(true) ? file : QString();
}

} // namespace tv::launcher
