/*
 * Reads, checks, writes and locates a user's reading-progress file. The file is a header line, one
 * line per book index in ascending order with page, page count and auto-play flag, and an end
 * line. parse rejects the whole file on any malformed or out-of-range line, and read turns every
 * failure into an empty progress. setPlace applies the same bounds that parse does, serialized
 * writes in the order parse demands, and resumePage decides where a book reopens.
 */
#include "player/book/reading_progress.h"

#include "platform/private_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace tv::book {

namespace {

constexpr auto kHeader = "toviread reading progress 1";
constexpr auto kEnd = "end";
// Page counts above this are no book of the catalog (a content list of this many entries
// would not be served).
constexpr int kMaxPageCount = 10000;

// A decimal number of at most five digits, no sign or blank.
std::optional<int> smallNumber(const QByteArray &text)
{
    // Five digits at most keeps toInt well inside int's range: the largest accepted value is
    // 99999.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toInt();
}

bool fits(const BookPlace &place)
{
    // A book needs at least two pages; page 5 of 5 pages fails, page 4 fits.
    return place.pageCount >= 2 && place.pageCount <= kMaxPageCount && place.page >= 0
        && place.page < place.pageCount;
}

} // namespace

Result<ReadingProgress> ReadingProgress::parse(const QByteArray &bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return failure("progress file too large");
    if (!bytes.endsWith('\n'))
        return failure("progress file not ended");
    // The final newline is dropped before splitting, so a file of just the header and end lines
    // yields exactly two lines and no places.
    QList<QByteArray> lines = bytes.chopped(1).split('\n');
    if (lines.size() < 2 || lines.first() != kHeader || lines.last() != kEnd)
        return failure("not a progress file");
    ReadingProgress progress;
    int previous = -1;
    // Only the lines between header and end are places: "3 12 40 1" puts book 3 at page 12 of 40
    // with auto-play on.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(' ');
        if (fields.size() != 4)
            return failure("progress line out of shape");
        const auto book = smallNumber(fields.at(0));
        const auto page = smallNumber(fields.at(1));
        const auto count = smallNumber(fields.at(2));
        const QByteArray &autoPlay = fields.at(3);
        if (!book || !page || !count || (autoPlay != "0" && autoPlay != "1"))
            return failure("progress line out of shape");
        // Ascending indexes: each book once.
        if (*book <= previous)
            return failure("progress lines out of order");
        previous = *book;
        if (!progress.setPlace(*book, {*page, *count, autoPlay == "1"}))
            return failure("progress value out of bounds");
    }
    return progress;
}

ReadingProgress ReadingProgress::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte past the limit is read so that parse can see an oversized file and reject it.
    const Result<ReadingProgress> progress = parse(file.read(kMaxFileBytes + 1));
    return progress ? *progress : ReadingProgress{};
}

QByteArray ReadingProgress::serialized() const
{
    QByteArray bytes = QByteArray(kHeader) + '\n';
    for (int book = 0; book < kBookIndexes; ++book) {
        const std::optional<BookPlace> &place = m_places[size_t(book)];
        if (!place)
            continue;
        bytes += QByteArray::number(book) + ' ' + QByteArray::number(place->page) + ' '
            + QByteArray::number(place->pageCount) + ' ' + (place->autoPlay ? '1' : '0') + '\n';
    }
    return bytes + kEnd + '\n';
}

Result<void> ReadingProgress::write(const QString &path) const
{
    // What each child read is nobody else's business: the folder is its owner's alone.
    if (!makePrivateFolder(QFileInfo(path).path()))
        return failure("cannot create the folder of " + path);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure("cannot write " + path);
    const QByteArray bytes = serialized();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return failure("cannot write " + path);
    return {};
}

std::optional<BookPlace> ReadingProgress::place(int book) const
{
    if (book < 0 || book >= kBookIndexes)
        return std::nullopt;
    return m_places[size_t(book)];
}

Result<void> ReadingProgress::setPlace(int book, const BookPlace &place)
{
    if (book < 0 || book >= kBookIndexes)
        return failure("book index out of bounds");
    if (!fits(place))
        return failure("page out of the book");
    m_places[size_t(book)] = place;
    return {};
}

int ReadingProgress::resumePage(int book, int pageCount) const
{
    const std::optional<BookPlace> kept = place(book);
    // The last page counts as finished: with 40 pages, a kept page 39 or a changed page count
    // reopens at 0, and a kept page 12 reopens at 12.
    if (!kept || kept->pageCount != pageCount || kept->page >= pageCount - 1)
        return 0;
    return kept->page;
}

bool ReadingProgress::resumeAutoPlay(int book, int pageCount) const
{
    // resumePage above 0 means the book has a kept place, so place(book) holds a value here.
    return resumePage(book, pageCount) > 0 && place(book)->autoPlay;
}

Result<QString> progressFile(const QString &storeRoot, const QString &userId)
{
    if (userId.isEmpty())
        return failure("no user");
    // The file name is the hex SHA-256 of the UTF-8 user id, 64 characters long, so the id itself
    // never appears in the path.
    const QByteArray name =
        QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return storeRoot + QStringLiteral("/progress/") + QString::fromLatin1(name)
        + QStringLiteral(".txt");
}

} // namespace tv::book
