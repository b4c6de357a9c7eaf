/*
 * Builds the shelf's list of readable books and does the per-book disk work. shelfBooks reads each
 * index's kept list and title through the shelf_files functions and keeps a book only when all its
 * page archives are present. pageTableOf and decodeCovers prepare a book for the book window.
 * deleteBook removes a book's files and then its kept records.
 */
#include "player/shelf/shelf_books.h"

#include "platform/store.h"
#include "player/book/reading_progress.h"
#include "player/content/crypt_file.h"
#include "player/session/delete_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tv::shelf {

namespace {

// The page table's item for either cover, as a book opening makes it.
constexpr auto kCoverItem = "1:1";

// Zero for a missing path or a folder, so an absent cover adds nothing to the size instead of
// dropping the book.
qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

QList<ShelfBook> shelfBooks(const Store &store)
{
    QList<ShelfBook> books;
    for (int index = 0; index < book::kBookIndexes; ++index) {
        const Result<QString> list = keptContentList(store.root(), index);
        // A missing or damaged list, or one shelfPages refuses, only leaves that index off the
        // shelf.
        if (!list)
            continue;
        const Result<QList<ShelfPage>> pages = shelfPages(*list);
        if (!pages)
            continue;
        QString title = keptTitle(store.root(), index);
        // Index 4 with no kept title shows as 第 4 本.
        if (title.isEmpty())
            title = QStringLiteral("第 %1 本").arg(index);
        ShelfBook shelfBook{index, title, *list, *pages, 0};
        // One absent archive drops the whole book. Example: archives of 300 and 200 KiB, a 10 KiB
        // front cover and no back cover give 510 KiB in bytes.
        bool whole = true;
        for (const ShelfPage &page : *pages) {
            const QString archive = store.res() + '/' + page.archive;
            if (!QFileInfo(archive).isFile()) {
                whole = false;
                break;
            }
            shelfBook.bytes += fileSize(archive);
        }
        if (!whole)
            continue;
        shelfBook.bytes += fileSize(storedCover(store, index, 'm'));
        shelfBook.bytes += fileSize(storedCover(store, index, 'd'));
        books.append(shelfBook);
    }
    return books;
}

QString storedCover(const Store &store, int index, char side)
{
    return store.pic() + '/' + QString::number(index) + QLatin1Char(side) + QStringLiteral(".gif");
}

QString decodedCover(const Store &store, int index, char side)
{
    return store.scratch() + '/' + QString::number(index) + QLatin1Char(side)
        + QStringLiteral(".gif");
}

void decodeCovers(const Store &store, int index)
{
    store.createScratch();
    for (const char side : {'m', 'd'})
        content::cryptFile(decodedCover(store, index, side), storedCover(store, index, side), false);
}

book::PageTable pageTableOf(const Store &store, const ShelfBook &book)
{
    book::PageTable table;
    // Front cover first and back cover last, both under the same item. The pictures are the
    // scratch copies, so decodeCovers must have run for them to exist.
    table.append(QLatin1String(kCoverItem), decodedCover(store, book.index, 'm'));
    for (const ShelfPage &page : book.pages)
        table.append(page.item, store.temp() + '/' + page.baseName + QStringLiteral("/1.gif"));
    table.append(QLatin1String(kCoverItem), decodedCover(store, book.index, 'd'));
    return table;
}

void deleteBook(const Store &store, const ShelfBook &book)
{
    // An archive another kept book names stays for that book.
    QSet<QString> others;
    // An index whose list is damaged adds nothing here. Example: if books 3 and 7 both name one
    // archive, deleting 3 keeps that archive and its unpacked folder for 7.
    for (int index = 0; index < book::kBookIndexes; ++index) {
        if (index == book.index)
            continue;
        if (const Result<QString> list = keptContentList(store.root(), index)) {
            if (const Result<QList<ShelfPage>> pages = shelfPages(*list)) {
                for (const ShelfPage &page : *pages)
                    others.insert(page.archive);
            }
        }
    }
    for (const ShelfPage &page : book.pages) {
        if (others.contains(page.archive))
            continue;
        QFile::remove(store.res() + '/' + page.archive);
        deleteFolder(store.temp() + '/' + page.baseName);
    }
    for (const char side : {'m', 'd'}) {
        QFile::remove(storedCover(store, book.index, side));
        QFile::remove(decodedCover(store, book.index, side));
    }
    forgetBook(store.root(), book.index);
}

QString sizeText(qint64 bytes)
{
    // Below 1 MiB the size is given in whole kilobytes, rounded up and never under 1: 0 bytes
    // gives 1 KB, 1500 gives 2 KB. From 1 MiB up it is MiB with one decimal, so 1572864 gives 1.5
    // MB.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(qMax<qint64>(1, (bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

} // namespace tv::shelf
