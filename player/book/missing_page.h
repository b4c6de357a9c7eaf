#pragma once

#include <QObject>
#include <QRect>

class QLabel;
class QTimer;
class QWidget;

namespace tv::book {

// How often a page that could not be fetched is asked for again: first after firstMs, then
// after twice the pause before, never more than longestMs apart, at most tries times.
struct RetryBackoff
{
    int firstMs = 2000;
    int longestMs = 30000;
    int tries = 12;

    // The pause before try n (0 for the first).
    int pauseBefore(int n) const;
};

// A page of the book whose archive could not be fetched (the network down mid-book): a short
// note on its paper says it will come, and the page is asked for again by a single-shot timer
// with back-off until it comes, the tries run out, the reader turns away or the window goes.
// The window does the fetching on retry() and says how it went.
class MissingPage : public QObject
{
    Q_OBJECT
public:
    // The note lies over window's other children, on the paper given to show().
    explicit MissingPage(QWidget &window, RetryBackoff backoff = {});

    // The page at index page could not be fetched: shows the note over paper (window
    // coordinates) and schedules the first try.
    void show(int page, const QRect &paper);
    // The page came, or a turn or the close left it: the note goes and no try is scheduled.
    void clear();
    // A try brought nothing: schedules the next one, while tries are left.
    void tryFailed();

    // True while the note stands for page.
    bool isWaitingFor(int page) const { return m_page >= 0 && m_page == page; }
    // The tries made since the note came; whether one is scheduled.
    int triesMade() const { return m_tries; }
    bool tryScheduled() const;
    QLabel *note() const { return m_note; }

    static QString text();

signals:
    // Time to fetch the page at index page again.
    void retry(int page);

private:
    void schedule();

    const RetryBackoff m_backoff;
    QLabel *m_note;
    QTimer *m_timer;
    int m_page = -1;
    int m_tries = 0;
};

} // namespace tv::book
