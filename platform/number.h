#pragma once

#include <QString>

// The two lenient ways the programs read numbers out of server answers.
namespace tv::number {

// The launcher's reading: leading blanks skipped, then decimal digits up to the first other
// character. No digits give 0. Saturates instead of overflowing.
qint64 leadingDigits(const QString &text);

// The player's reading (the Basic Val function): blanks, tabs and line feeds are ignored
// wherever they stand; then an optional sign, digits and at most one decimal point are read
// up to the first other character. A text that does not begin with a number gives 0.
double lenientValue(const QString &text);

} // namespace tv::number
