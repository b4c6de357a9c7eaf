/*
 * Splits the answer at ";" and walks the entries as a book opening would, stopping at the first
 * one it refuses. It rebuilds each accepted entry's page-table item and reads back its resource
 * name and template number for checkResName and checkTemplate. The covers' fixed item "1:1" is
 * checked last, whatever the answer holds.
 */
#include "tests/player/book/template_check.h"

#include "player/book/page_template.h"
#include "player/content/page_templates.h"
#include "player/session/content_list.h"

namespace tv::test {

namespace {

QString checkTemplate(const QString &field)
{
    // Zero means no template. A nonzero number must print back as the field itself, so " 7" or
    // "07" read as 7 fails, and a lone digit 1 to 9 read as 0 fails too.
    const int number = templates::numberOf(field);
    if (number != 0 && QString::number(number) != field)
        return QStringLiteral("template %1 read from \"%2\"").arg(number).arg(field);
    if (number == 0 && field.size() == 1 && field.at(0) >= u'1' && field.at(0) <= u'9')
        return QStringLiteral("no template read from \"%1\"").arg(field);
    const QList<templates::HotSpot> spots = templates::hotSpots(number);
    // One hot spot per narration file, and none exactly when there is no template.
    if (spots.size() != templates::mp3Number(number) || (number != 0) == spots.isEmpty())
        return QStringLiteral("template %1 has %2 hot spots").arg(number).arg(spots.size());
    const QRect spread(QPoint(0, 0), book::kTemplateSize);
    for (const templates::HotSpot &spot : spots) {
        if (!spread.contains(spot.shape) || !spot.shape.contains(spot.label))
            return QStringLiteral("a hot spot of template %1 off its place").arg(number);
    }
    return {};
}

QString checkResName(const QString &resName, const QString &base)
{
    if (!base.contains(resName))
        return QStringLiteral("resource name \"%1\" not from \"%2\"").arg(resName, base);
    // A base name without ":" and without blanks around it reads back as it was written.
    if (!base.contains(u':') && base == base.trimmed() && resName != base)
        return QStringLiteral("resource name \"%1\" read back from \"%2\"").arg(resName, base);
    // Any separator, NUL or ".." would let the name reach outside the temporary folder.
    if (resName.contains(u'/') || resName.contains(u'\\') || resName.contains(QChar(u'\0'))
        || resName.contains(QLatin1String("..")) || resName == QLatin1String("."))
        return QStringLiteral("resource name \"%1\" leaves the folder").arg(resName);
    return {};
}

} // namespace

QString checkPageTable(const QByteArray &answer)
{
    const QStringList entries = removeLineBreaks(QString::fromUtf8(answer)).split(u';');
    // The entry after the last ";" is never read, so text with no ";" yields only the covers'
    // check.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
        // The opening ends at an entry it refuses.
        const QStringList fields = entrySubFields(entries.at(i));
        if (fields.size() < 3 || !isSafeFileName(fields.at(0)))
            break;
        const QString base = resourceBaseName(fields.at(0));
        if (base.isEmpty())
            break;
        const PageTableParts parts = pageTableParts(pageTableItem(base, fields.at(1)));
        if (const QString problem = checkResName(parts.resName, base); !problem.isEmpty())
            return problem;
        if (const QString problem = checkTemplate(parts.templateNumber); !problem.isEmpty())
            return problem;
    }
    // The covers' item.
    return checkTemplate(pageTableParts(QStringLiteral("1:1")).templateNumber);
}

} // namespace tv::test
