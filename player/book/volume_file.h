#pragma once

#include <QString>

// The book window's volume file: one line holding the media player volume (0 to 100).
namespace tv::book {

// The volume kept in the file at path: its first line read as a number (blanks ignored) and
// rounded to a whole number, ties to even. A missing file, an empty line, a text that is not
// a number or the number 0 give 50.
int readVolume(const QString &path);

// Replaces the file at path with one line holding volume; false when it cannot be written.
bool writeVolume(const QString &path, int volume);

} // namespace tv::book
