#include "player/session/content_list.h"

namespace tv::content_list {

QString removeLineBreaks(const QString &text)
{
    QString result = text;
    result.remove(QStringLiteral("\r\n"));
    return result;
}

QStringList entries(const QString &listText)
{
    QStringList elements = listText.split(u';');
    elements.removeLast();
    return elements;
}

QStringList subFields(const QString &entry)
{
    return entry.split(QStringLiteral("||"));
}

QString fileName(const QString &entry)
{
    return subFields(entry).constFirst();
}

QString baseName(const QString &fileName)
{
    return fileName.section(u'.', 0, 0);
}

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != u'.' && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QStringLiteral("..")) && !name.contains(QChar(u'\0'));
}

} // namespace tv::content_list
