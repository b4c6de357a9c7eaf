#pragma once

#include "player/book/page_table.h"
#include "player/shelf/shelf_files.h"

#include <QList>
#include <QString>

namespace tv {
class Store;
}

// The books of the offline shelf: each book index with a kept content list whose page archives
// are all in the store, what it takes on disk, its page table for the book window, and its
// removal.
namespace tv::shelf {

struct ShelfBook
{
    int index = 0;
    QString title;       // as the catalog named it, else "第 N 本"
    QString contentList; // as kept
    QList<ShelfPage> pages;
    qint64 bytes = 0; // its archives and enciphered covers on disk
};

// The books of store that can be read offline, by ascending index.
QList<ShelfBook> shelfBooks(const Store &store);

// The store's enciphered cover picture of book ("m" front, "d" back), and its decoded copy in
// the scratch folder.
QString storedCover(const Store &store, int index, char side);
QString decodedCover(const Store &store, int index, char side);
// Decodes both covers of book into the scratch folder (created when missing).
void decodeCovers(const Store &store, int index);

// The page table of book, as a book opening builds it: both decoded covers and one page per
// content entry, its picture in the unpacked folder.
book::PageTable pageTableOf(const Store &store, const ShelfBook &book);

// Removes book from the store: its archives (those no other kept book names), their unpacked
// folders, its covers and decoded copies, and its kept list and title. Other books and the programs stay.
void deleteBook(const Store &store, const ShelfBook &book);

// "1.5 MB" and the like, for people.
QString sizeText(qint64 bytes);

} // namespace tv::shelf
