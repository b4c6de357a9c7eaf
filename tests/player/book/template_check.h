#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Reads answer as a book's content list into the page table the way a book opening does,
// reads each page's item back the way the book window does, and checks what it promises: the
// resource name read back stays in the temporary folder (it names the folder the page's
// narration is read from) and is the base name whenever that holds no ":" and no blanks
// around it, the template number is 1 to 9 only for the text "1" to "9", and
// the template's hot spots (one narration file each) lie on the page spread, each click area
// inside its outline. Returns what went wrong, or "" when nothing did.
QString checkPageTable(const QByteArray &answer);

} // namespace tv::test
