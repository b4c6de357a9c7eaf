#pragma once

#include <QString>
#include <QStringList>

namespace tv::book {

// The page table of an opened book: one item per page including both covers, in two parallel
// lists. List1 holds resource name ":" template number ("1:1" for a cover), List2 the page
// picture's path. The book opening builds it; the book window reads it while it is open.
class PageTable
{
public:
    // One page as the book window reads it: the List1 item trimmed and split at ":" (a part
    // not there is ""), and the List2 item.
    struct Page
    {
        QString resName;
        QString templateNumber;
        QString picture;
    };

    void clear();
    // Adds the next page: its List1 item and its picture path.
    void append(const QString &item, const QString &picture);

    const QStringList &List1() const { return m_list1; }
    const QStringList &List2() const { return m_list2; }
    // The number of List2 items.
    int pageCount() const { return int(m_list2.size()); }
    // Page k; every part "" for a k outside the table.
    Page page(int k) const;

private:
    QStringList m_list1;
    QStringList m_list2;
};

} // namespace tv::book
