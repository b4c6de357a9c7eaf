#pragma once

#include "tools/pack/demo_folder.h"

#include <QImage>
#include <QList>
#include <QString>

// The demo library: three short picture books with narration, made as book folders and turned
// into server data by the book command, exactly as a person would make a book.
namespace tv::pack {

struct DemoBookEntry
{
    int index;     // the book index of the content list and the covers
    QString title;
    QString sound; // the spoken title, played when the catalog page opens the book
};

// The books of the demo library, in catalog order.
QList<DemoBookEntry> demoBookEntries();

// The front cover as people see it on the catalog page: the cover page alone (the right half
// of the front cover spread).
QImage demoCoverPage(int index);

// Writes every demo book into the data folder with writeBook, and the spoken titles into
// download/sound.
Result<void> writeDemoBooks(const DemoFolder &folder);

} // namespace tv::pack
