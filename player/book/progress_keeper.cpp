#include "player/book/progress_keeper.h"

#include <utility>

namespace tv::book {

ProgressKeeper::ProgressKeeper(QString path, int book, int pageCount)
    : m_path(std::move(path)), m_book(book)
{
    const ReadingProgress progress = ReadingProgress::read(m_path);
    m_startPage = progress.resumePage(book, pageCount);
    m_startAutoPlay = progress.resumeAutoPlay(book, pageCount);
    m_place = {m_startPage, pageCount, m_startAutoPlay};
}

void ProgressKeeper::pageShown(int page)
{
    if (page == m_place.page)
        return;
    m_place.page = page;
    save();
}

void ProgressKeeper::autoPlaySet(bool on)
{
    if (on == m_place.autoPlay)
        return;
    m_place.autoPlay = on;
    save();
}

void ProgressKeeper::save()
{
    if (m_path.isEmpty())
        return;
    // Read again before writing: another book of the same user may have been kept meanwhile.
    ReadingProgress progress = ReadingProgress::read(m_path);
    if (!progress.setPlace(m_book, m_place))
        return;
    // A file that cannot be written is not reported: reading goes on, the place is lost.
    if (progress.write(m_path))
        ++m_writes;
}

} // namespace tv::book
