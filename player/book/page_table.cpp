/*
 * Page lookups read both lists by the same index; clear and append always change both together.
 */
#include "player/book/page_table.h"

#include "player/session/content_list.h"

namespace tv::book {

void PageTable::clear()
{
    m_list1.clear();
    m_list2.clear();
}

void PageTable::append(const QString &item, const QString &picture)
{
    m_list1.append(item);
    m_list2.append(picture);
}

PageTable::Page PageTable::page(int k) const
{
    // Each list is bounds-checked on its own, so an index beyond either list gives empty parts,
    // not a failure.
    const PageTableParts parts =
        k >= 0 && k < m_list1.size() ? pageTableParts(m_list1.at(k)) : PageTableParts();
    return {parts.resName, parts.templateNumber,
            k >= 0 && k < m_list2.size() ? m_list2.at(k) : QString()};
}

} // namespace tv::book
