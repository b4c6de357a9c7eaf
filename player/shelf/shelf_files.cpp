/*
 * Writes and reads back the shelf's small record files in the store's shelf folder: one content
 * list and one title per book index, and the last user. Each record is a fixed header line, one
 * line of UTF-8 text and an end marker. writeRecord writes the whole record at once. readRecord
 * refuses a file that is too large, lacks that header or end, holds a line break or NUL, or is not
 * valid UTF-8. Content lists are checked with shelfPages both when kept and when read back, so
 * keptContentList returns only lists whose pages parse.
 */
#include "player/shelf/shelf_files.h"

#include "platform/private_file.h"
#include "player/book/reading_progress.h"
#include "player/session/content_list.h"

#include <QFile>
#include <QSaveFile>

namespace tv::shelf {

namespace {

// Each kind of record has its own header, so a list file cannot be read back as a title or user
// record.
constexpr auto kListHeader = "toviread shelf list 1\n";
constexpr auto kTitleHeader = "toviread shelf title 1\n";
constexpr auto kUserHeader = "toviread last user 1\n";
constexpr auto kEnd = "\nend\n";

bool isBookIndex(int bookIndex)
{
    // The book index range is [0, kBookIndexes); each per-book function refuses or ignores other
    // indexes.
    return bookIndex >= 0 && bookIndex < book::kBookIndexes;
}

// Writes header + text + end to path in one step, in the private shelf folder.
Result<void> writeRecord(const QString &storeRoot, const QString &path, const char *header,
                         const QString &text)
{
    // Which books a child read is nobody else's business: the folder is its owner's alone.
    if (!makePrivateFolder(shelfFolder(storeRoot)))
        return failure("cannot create the folder of " + path);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the previous record in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure("cannot write " + path);
    const QByteArray bytes = QByteArray(header) + text.toUtf8() + kEnd;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return failure("cannot write " + path);
    return {};
}

// The text of a record file: its bytes between header and end, at most maxBytes in all.
Result<QString> readRecord(const QString &path, const char *header, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure("no file " + path);
    // Reading one byte past maxBytes tells an oversized file from one of exactly maxBytes. With
    // maxBytes 256, a 300-byte file gives 257 bytes and is refused.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || !bytes.startsWith(header) || !bytes.endsWith(kEnd))
        return failure("damaged file " + path);
    const QByteArray text =
        bytes.mid(qsizetype(qstrlen(header)), bytes.size() - qstrlen(header) - qstrlen(kEnd));
    if (text.contains('\n') || text.contains('\r') || text.contains('\0'))
        return failure("damaged file " + path);
    const QString decoded = QString::fromUtf8(text);
    // Bytes that are no UTF-8 come back changed: the file was not written by us.
    if (decoded.toUtf8() != text)
        return failure("damaged file " + path);
    return decoded;
}

} // namespace

QString shelfFolder(const QString &storeRoot)
{
    return storeRoot + QStringLiteral("/shelf");
}

QString listFile(const QString &storeRoot, int bookIndex)
{
    return shelfFolder(storeRoot) + '/' + QString::number(bookIndex) + QStringLiteral(".list");
}

Result<QList<ShelfPage>> shelfPages(const QString &list)
{
    QList<ShelfPage> pages;
    for (const QString &entry : contentListEntries(list)) {
        const QStringList fields = entrySubFields(entry);
        // One bad entry fails the whole list; the page is not just skipped.
        if (fields.size() < 3 || !isSafeFileName(fields.at(0)))
            return failure("content entry out of shape");
        const QString base = resourceBaseName(fields.at(0));
        if (base.isEmpty())
            return failure("content entry without a base name");
        // fields.at(0) is the archive name, and fields.at(1) joins the base name to form the page
        // table item.
        pages.append({fields.at(0), base, pageTableItem(base, fields.at(1))});
    }
    if (pages.isEmpty())
        return failure("content list without pages");
    return pages;
}

Result<void> keepContentList(const QString &storeRoot, int bookIndex, const QString &list)
{
    if (!isBookIndex(bookIndex))
        return failure("book index out of bounds");
    // Writing at most half of kMaxListBytes leaves room for the header and end marker, so a list
    // kept here stays under the read-back limit.
    if (list.contains('\n') || list.contains('\r') || list.toUtf8().size() > kMaxListBytes / 2)
        return failure("content list out of bounds");
    if (const auto pages = shelfPages(list); !pages)
        return failure(pages.error());
    return writeRecord(storeRoot, listFile(storeRoot, bookIndex), kListHeader, list);
}

Result<QString> keptContentList(const QString &storeRoot, int bookIndex)
{
    if (!isBookIndex(bookIndex))
        return failure("book index out of bounds");
    Result<QString> list = readRecord(listFile(storeRoot, bookIndex), kListHeader, kMaxListBytes);
    if (!list)
        return list;
    if (const auto pages = shelfPages(*list); !pages)
        return failure(pages.error());
    return list;
}

QString titleFile(const QString &storeRoot, int bookIndex)
{
    return shelfFolder(storeRoot) + '/' + QString::number(bookIndex) + QStringLiteral(".title");
}

Result<void> keepTitle(const QString &storeRoot, int bookIndex, const QString &title)
{
    const QString trimmed = title.trimmed();
    if (!isBookIndex(bookIndex))
        return failure("book index out of bounds");
    // 60 UTF-16 characters take at most 180 bytes of UTF-8. With the header that stays well under
    // kMaxTitleBytes, so a kept title reads back.
    if (trimmed.isEmpty() || trimmed.size() > kMaxTitleChars || trimmed.contains('\n')
        || trimmed.contains('\r') || trimmed.contains(QChar(0)))
        return failure("title out of bounds");
    return writeRecord(storeRoot, titleFile(storeRoot, bookIndex), kTitleHeader, trimmed);
}

QString keptTitle(const QString &storeRoot, int bookIndex)
{
    if (!isBookIndex(bookIndex))
        return {};
    const Result<QString> title =
        readRecord(titleFile(storeRoot, bookIndex), kTitleHeader, kMaxTitleBytes);
    // Emptiness and length are checked again, so an edited file cannot bring back a title
    // keepTitle would refuse.
    if (!title || title->isEmpty() || title->size() > kMaxTitleChars)
        return {};
    return *title;
}

void forgetBook(const QString &storeRoot, int bookIndex)
{
    if (!isBookIndex(bookIndex))
        return;
    // A record that is not there is simply not removed; this is not treated as an error.
    QFile::remove(listFile(storeRoot, bookIndex));
    QFile::remove(titleFile(storeRoot, bookIndex));
}

Result<void> recordLastUser(const QString &storeRoot, const QString &userId)
{
    // The same half limit as for lists keeps a recorded id readable by lastUser.
    if (userId.isEmpty() || userId.contains('\n') || userId.contains('\r')
        || userId.contains(QChar(0)) || userId.toUtf8().size() > kMaxUserBytes / 2)
        return failure("user id out of bounds");
    return writeRecord(storeRoot, shelfFolder(storeRoot) + QStringLiteral("/last_user"),
                       kUserHeader, userId);
}

QString lastUser(const QString &storeRoot)
{
    const Result<QString> id =
        readRecord(shelfFolder(storeRoot) + QStringLiteral("/last_user"), kUserHeader, kMaxUserBytes);
    return id ? *id : QString();
}

} // namespace tv::shelf
