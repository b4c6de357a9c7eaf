#pragma once

#include "base/result.h"

#include <QString>

#include <array>
#include <optional>

// Where each book was left, per user: the last spread shown and whether auto-play was on, kept
// in one small file per user under the store's "progress" folder, so a book reopens where the
// child stopped.
namespace tv::book {

// The book indexes the catalog can name: 0 to 100.
inline constexpr int kBookIndexes = 101;

// One book's place: the spread shown last (the page index, 0 = front cover) and the book's
// page count when it was shown (both covers included), so a book whose pages changed since
// is told apart.
struct BookPlace
{
    int page = 0;
    int pageCount = 0;
    bool autoPlay = false;

    bool operator==(const BookPlace &) const = default;
};

// The places of one user's books, as a value. File format (UTF-8, "\n" line ends):
//   toviread reading progress 1
//   <book index> <page> <page count> <auto-play 0|1>     (one line per book, ascending index)
//   end
// Any other content (a line out of shape, a value out of bounds, a book twice, no "end", more
// than kMaxFileBytes) makes the whole file count as no progress.
class ReadingProgress
{
public:
    static constexpr qint64 kMaxFileBytes = 8192;

    // The progress in the file at path; a missing, empty, damaged, truncated or foreign file
    // gives an empty one.
    static ReadingProgress read(const QString &path);
    // The progress as file bytes, and back; parse fails on anything out of shape.
    QByteArray serialized() const;
    static Result<ReadingProgress> parse(const QByteArray &bytes);
    // Replaces the file at path in one step (QSaveFile), creating its folder when missing.
    Result<void> write(const QString &path) const;

    // The place kept for book (0 to 100), if any.
    std::optional<BookPlace> place(int book) const;
    // Keeps place for book; an index outside 0 to 100, or a place that does not fit its page
    // count, is refused.
    Result<void> setPlace(int book, const BookPlace &place);

    // The page book opens at when it has pageCount pages now: the kept page when it is a spread
    // inside the book, not its back cover (a book read to the end starts again), and the book
    // still has the page count it had then; otherwise 0, the front cover (a book whose pages
    // changed may have moved its pages, so its old place means nothing).
    int resumePage(int book, int pageCount) const;
    // Whether auto-play goes on when book opens at resumePage: only when it resumes inside the
    // book (a book that starts at its cover starts as it always did).
    bool resumeAutoPlay(int book, int pageCount) const;

    bool operator==(const ReadingProgress &) const = default;

private:
    std::array<std::optional<BookPlace>, kBookIndexes> m_places;
};

// The progress file of userId under the store root: <root>/progress/<SHA-256 of the id's UTF-8,
// hex>.txt, so no id can name another path. Fails for an empty id (nobody logged in: nothing is
// kept).
Result<QString> progressFile(const QString &storeRoot, const QString &userId);

} // namespace tv::book
