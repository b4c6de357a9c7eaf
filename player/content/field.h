#pragma once

#include <QString>

class QRandomGenerator;

namespace tv::content {

// The fields of a container's trailer text. A field reads N + "|" + M + "|" + T + padding,
// where M is the number of characters of T and N the number of characters after the first
// "|". All counts are in characters of the text as code page 936 holds it, never in bytes.

// Makes one field of text padded with random printable ASCII (33 to 126) by as many
// characters as size exceeds the text's length in code page 936 bytes. bare leaves out both
// counts: text and padding only. Characters the code page cannot hold are stored as "?" and
// counted as such, so the field reads back exactly as it was counted.
QString makeField(const QString &text, qsizetype size, bool bare, QRandomGenerator &rng);

// Takes the first field off workText and returns its text (without the padding). A text
// without "|" holds no field: the result is empty and workText is emptied.
QString takeField(QString &workText);

} // namespace tv::content
