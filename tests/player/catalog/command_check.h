#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Reads answer the ways the programs read the service's short answers and commands: the
// login answer (the player's lenient number), the launcher's size answer (its leading
// digits) and a catalog page's command title (its name, its arguments, the book index and
// the numbers they give). Checks what each promises: numbers are finite and only come from
// digits, a command's name and arguments hold none of its separators, a book index is a
// whole 16-bit number and the cover files it names stay in their folder. Returns what went
// wrong, or "" when nothing did.
QString checkServerAnswer(const QByteArray &answer);

} // namespace tv::test
