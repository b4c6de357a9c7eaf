/*
 * Helpers that split the client server's content list into entries and sub-fields, build and read
 * the catalog's page table items, and vet file names coming from the server.
 */
#include "player/session/content_list.h"

namespace tv {

QString removeLineBreaks(const QString &text)
{
    QString result = text;
    // Only the two-character pair is removed: a lone "\r" or "\n" stays in the text.
    result.remove(QStringLiteral("\r\n"));
    return result;
}

QStringList contentListEntries(const QString &listText)
{
    QStringList elements = listText.split(u';');
    // Split always yields at least one element, so removeLast() is safe. For example, "a||1;b||2;"
    // gives "a||1", "b||2", "" and the trailing "" is dropped; "" gives nothing.
    elements.removeLast();
    return elements;
}

QStringList entrySubFields(const QString &entry)
{
    return entry.split(QStringLiteral("||"));
}

QString entryFileName(const QString &entry)
{
    return entrySubFields(entry).constFirst();
}

QString resourceBaseName(const QString &fileName)
{
    // "page.a.swf" gives "page", and a name without "." is returned whole.
    return fileName.section(u'.', 0, 0);
}

QString pageTableItem(const QString &baseName, const QString &templateField)
{
    return baseName + u':' + templateField;
}

PageTableParts pageTableParts(const QString &item)
{
    const QStringList parts = item.trimmed().split(u':');
    // "p1:3" gives "p1" and "3"; "p1" gives "p1" and "". Parts after a second ":" are ignored.
    return {parts.value(0), parts.value(1)};
}

bool isSafeFileName(const QString &name)
{
    // ".." is refused anywhere in the name, so "a..b" fails too.
    return !name.isEmpty() && name != u'.' && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QStringLiteral("..")) && !name.contains(QChar(u'\0'));
}

} // namespace tv
