/*
 * Builds a download's target path from the folder and the last segment of the address, with
 * exactly one "/" between them.
 */
#include "controls/download/save_file_name.h"

namespace tv {

QString saveFileNameFor(const QString &fileUrl, const QString &saveFilePath)
{
    if (fileUrl.isEmpty() || saveFilePath.isEmpty())
        return {};
    // With neither separator both searches give -1, so cut + 1 is 0 and the whole address becomes
    // the name; "h/a/b.zip?x" gives "b.zip?x".
    const qsizetype cut = std::max(fileUrl.lastIndexOf(QLatin1Char('/')),
                                   fileUrl.lastIndexOf(QLatin1Char('\\')));
    const QString name = fileUrl.mid(cut + 1);
    QString folder = saveFilePath;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder + QLatin1Char('/') + name;
}

} // namespace tv
