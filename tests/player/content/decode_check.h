#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Decodes container bytes in an empty folder and checks the outcome against the layout read
// independently: either the output is exactly the plain data, or the call rejected the file
// and the folder holds nothing but the container. Empties the folder again. Returns what went
// wrong, or an empty text.
QString checkDecode(const QByteArray &container, const QString &emptyDir);

} // namespace tv::test
