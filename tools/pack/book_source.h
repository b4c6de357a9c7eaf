#pragma once

#include "base/result.h"

#include <QList>
#include <QString>
#include <QStringList>

// A book folder as a person makes it by hand (format in the README):
//
//   BOOK/book.ini          [book] index=12, title=..., front=FILE, back=FILE (cover pictures)
//   BOOK/NN/page.ini       [page] template=1..9; the folders are the pages in name order
//   BOOK/NN/spread.png     the page spread (.png, .jpg or .gif), any size
//   BOOK/NN/1.mp3 ...      the narration of hot spots 0, 1, ... of the template
namespace tv::pack {

struct PageSource
{
    QString folder;     // the page folder
    int templateNumber; // 1 to 9
    QString spread;     // the spread picture
    QStringList sounds; // 1.mp3 to n.mp3, n being what the template plays
};

struct BookSource
{
    int index = 0; // 0 to 100
    QString title;
    QString front; // cover pictures
    QString back;
    QList<PageSource> pages;
};

// Reads and checks a book folder. A refusal names the file or page at fault.
Result<BookSource> readBookSource(const QString &folder);

} // namespace tv::pack
