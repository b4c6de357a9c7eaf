#pragma once

#include "base/result.h"
#include "player/book/spread_size.h"

#include <QSize>
#include <QString>

// Making a book for the reference servers out of a book folder (tools/pack/book_source.h).
namespace tv::pack {

// The size of a page picture: the book window's page opening.
inline constexpr QSize kSpreadSize{book::kPageWidth, book::kPageHeight};

// The page archive of page pageNumber (from 1) of a book: "b" + index + "p" + two digits +
// ".tovi", so archives of different books never share a name or an unpack folder.
QString pageArchiveName(int bookIndex, int pageNumber);

// Enciphers the file plain into container.
Result<void> encipher(const QString &plain, const QString &container);

// Writes the book in bookFolder into the data folder: the page archives, the enciphered covers
// and the content list. Returns a line for people about the book, or why nothing was written.
Result<QString> writeBook(const QString &bookFolder, const QString &dataFolder);

} // namespace tv::pack
