#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Reads answer as each list the programs fetch (the content list, the launcher's cover list,
// the animation list), decoded as UTF-8 and as code page 936, and checks what the list
// routines promise: the entries and sub-fields put back together give the text, and every
// name the programs would use for a file is one that stays in its folder (never empty, ".",
// or holding "/", "\", ".." or NUL), as are the base names made of them; the decoded text
// never has more characters than the answer has bytes. Returns what went wrong, or "" when
// nothing did.
QString checkLists(const QByteArray &answer);

// Whether name stays in its folder, stated apart from isSafeFileName.
bool staysInFolder(const QString &name);

} // namespace tv::test
