#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

// What the offline shelf keeps while the player is online, in the store's private "shelf"
// folder: each opened book's content list and title, and the user who last logged in on this
// computer.
// The files are local but may be damaged: reading one back is bounded, and anything out of
// shape counts as not kept.
namespace tv::shelf {

// One content page of a kept book: its archive's file name (in the store's res folder), the
// archive's base name (its unpacked folder in temp) and its page table item (base name ":"
// template field, as the book opening makes it).
struct ShelfPage
{
    QString archive;
    QString baseName;
    QString item;

    bool operator==(const ShelfPage &) const = default;
};

// The largest content list file read back; a real list of the catalog is a few kilobytes.
inline constexpr qint64 kMaxListBytes = 256 * 1024;
// The longest title kept, in characters, and the largest title file read back.
inline constexpr qsizetype kMaxTitleChars = 60;
inline constexpr qint64 kMaxTitleBytes = 512;
// The largest last-user file read back.
inline constexpr qint64 kMaxUserBytes = 256;

// <storeRoot>/shelf.
QString shelfFolder(const QString &storeRoot);
// <storeRoot>/shelf/<bookIndex>.list and <bookIndex>.title.
QString listFile(const QString &storeRoot, int bookIndex);
QString titleFile(const QString &storeRoot, int bookIndex);

// The content pages of a content list (line breaks removed), read the way a book opening
// reads it; fails on an entry with too few fields or an archive name that could leave its
// folder or has no base name.
Result<QList<ShelfPage>> shelfPages(const QString &list);

// Keeps list, the content list of bookIndex (0 to 100), replacing the kept one in one step
// (QSaveFile). A list that shelfPages refuses, or one past kMaxListBytes, is not kept.
Result<void> keepContentList(const QString &storeRoot, int bookIndex, const QString &list);
// The kept content list of bookIndex; fails when there is none or it is damaged.
Result<QString> keptContentList(const QString &storeRoot, int bookIndex);
// Keeps title (trimmed) as the title of bookIndex as the catalog names it, in one step. An empty
// title, one with a line break or one longer than kMaxTitleChars is not kept.
Result<void> keepTitle(const QString &storeRoot, int bookIndex, const QString &title);
// The kept title of bookIndex; "" when none is kept or the file is damaged.
QString keptTitle(const QString &storeRoot, int bookIndex);
// Forgets what is kept of bookIndex: its content list and its title.
void forgetBook(const QString &storeRoot, int bookIndex);

// Records userId as the user who last logged in here (in one step). An empty id, one with a
// line break or one past kMaxUserBytes is not recorded.
Result<void> recordLastUser(const QString &storeRoot, const QString &userId);
// The user who last logged in here; "" when none is recorded or the file is damaged.
QString lastUser(const QString &storeRoot);

} // namespace tv::shelf
