#pragma once

#include <QString>

namespace tv {

// The file a download of fileUrl into the folder saveFilePath is written to: the folder, one
// "/", and the last segment of the address. "/" and "\" both end a segment of the address
// (a query string stays part of the name); the folder may end with "/" or "\", which is not
// doubled. Empty when either text is empty.
QString saveFileNameFor(const QString &fileUrl, const QString &saveFilePath);

} // namespace tv
