#pragma once

#include "player/book/reading_progress.h"

#include <QString>

namespace tv::book {

// Keeps the place of the book open in the book window in the user's progress file: where the
// window starts, and a write each time the spread shown or the auto-play switch changes (none
// when nothing changed). A keeper without a file (nobody logged in, a test's bare window) starts
// at the front cover and writes nothing.
class ProgressKeeper
{
public:
    ProgressKeeper() = default;
    // Reads the place of book (0 to 100) from the file at path for a book of pageCount pages.
    ProgressKeeper(QString path, int book, int pageCount);

    // Where the window opens, and whether auto-play goes on there.
    int startPage() const { return m_startPage; }
    bool startAutoPlay() const { return m_startAutoPlay; }

    // The window shows page now / the switch is now on or off.
    void pageShown(int page);
    void autoPlaySet(bool on);

    // The user's progress file ("" without one).
    const QString &path() const { return m_path; }

    // The writes made so far.
    int writes() const { return m_writes; }

private:
    void save();

    QString m_path;
    int m_book = -1;
    BookPlace m_place;
    int m_startPage = 0;
    bool m_startAutoPlay = false;
    int m_writes = 0;
};

} // namespace tv::book
