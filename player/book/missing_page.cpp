#include "player/book/missing_page.h"

#include "player/book/spread_size.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tv::book {

namespace {

constexpr int kNoteHeight = 120;
constexpr qreal kNotePointSize = 18;
// The page number's ink, a shade deeper to read on a pale paper.
constexpr QColor kInk{200, 80, 80};

void styleNote(QLabel &note)
{
    QFont font(QStringLiteral("Goudy Bookletter 1911"));
    font.setPointSizeF(kNotePointSize);
    font.setBold(true);
    note.setFont(font);
    note.setAlignment(Qt::AlignCenter);
    note.setWordWrap(true);
    QPalette palette = note.palette();
    palette.setColor(QPalette::WindowText, kInk);
    note.setPalette(palette);
    // Clicks on the paper still turn the page.
    note.setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

int RetryBackoff::pauseBefore(int n) const
{
    qint64 pause = firstMs;
    for (int i = 0; i < n && pause < longestMs; ++i)
        pause *= 2;
    return int(std::min<qint64>(pause, longestMs));
}

MissingPage::MissingPage(QWidget &window, RetryBackoff backoff)
    : QObject(&window), m_backoff(backoff), m_note(new QLabel(text(), &window)),
      m_timer(new QTimer(this))
{
    styleNote(*m_note);
    m_note->hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        ++m_tries;
        emit retry(m_page);
    });
}

QString MissingPage::text()
{
    return QStringLiteral("这一页还没有下载好，连上网络后会自动补上");
}

void MissingPage::show(int page, const QRect &paper)
{
    m_page = page;
    m_tries = 0;
    // The note grows with the paper, which the book window scales up on larger screens.
    const double scale = std::max(1.0, paper.width() / double(kPageWidth));
    QFont font = m_note->font();
    font.setPointSizeF(kNotePointSize * scale);
    m_note->setFont(font);
    // Two lines of ten, broken after the comma, on the right-hand page, clear of the fold.
    const int width = QFontMetrics(m_note->font()).horizontalAdvance(text().left(10)) + 8;
    QRect place(0, 0, width, int(std::lrint(kNoteHeight * scale)));
    place.moveCenter(QPoint(paper.left() + paper.width() * 3 / 4, paper.center().y()));
    m_note->setGeometry(place);
    m_note->show();
    m_note->raise();
    schedule();
}

void MissingPage::clear()
{
    m_timer->stop();
    m_note->hide();
    m_page = -1;
    m_tries = 0;
}

void MissingPage::tryFailed()
{
    if (m_page >= 0)
        schedule();
}

bool MissingPage::tryScheduled() const
{
    return m_timer->isActive();
}

void MissingPage::schedule()
{
    // Out of tries the note stays: turning to the page again starts afresh.
    if (m_tries >= m_backoff.tries)
        return;
    m_timer->start(m_backoff.pauseBefore(m_tries));
}

} // namespace tv::book
