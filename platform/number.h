#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The two lenient ways the programs read numbers out of server answers, and the strict one
// for numbers the programs write themselves.
namespace tv::number {

// The launcher's reading: leading blanks skipped, then decimal digits up to the first other
// character. No digits give 0. Saturates instead of overflowing.
qint64 leadingDigits(const QString &text);

// The player's reading (the Basic Val function): blanks, tabs and line feeds are ignored
// wherever they stand; then an optional sign, digits and at most one decimal point are read
// up to the first other character. A text that does not begin with a number gives 0.
double lenientValue(const QString &text);

// A whole number from 1 to INT_MAX written in its one canonical form: decimal digits only,
// the first not 0 (no sign, blanks, leading zeros or anything else). Nothing otherwise.
std::optional<int> strictPositive(QByteArrayView text);
// The same up to the largest qint64 (counts of bytes).
std::optional<qint64> strictPositive64(QByteArrayView text);

} // namespace tv::number
