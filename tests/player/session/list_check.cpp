/*
 * Decodes a server answer both as UTF-8 and as code page 936 and reads each decoded text as a
 * content list, a cover list and an animation list, returning the first problem found as a
 * message, or an empty string when there is none. checkContentList checks that removing line
 * breaks, splitting into entries and splitting into sub-fields lose no text. Every file name the
 * readings produce goes through checkName. checkName holds the names isSafeFileName accepts to the
 * separate staysInFolder rule, and checks the base name made from them.
 */
#include "tests/player/session/list_check.h"

#include "platform/ansi.h"
#include "player/session/content_list.h"

#include <QStringList>

namespace tv::test {

namespace {

// The names a file name from a list gives, checked once it was found usable.
QString checkName(const QString &name)
{
    // A name isSafeFileName refuses is never used, so it raises no problem; only a name it accepts
    // must also pass staysInFolder.
    if (!isSafeFileName(name))
        return {};
    if (!staysInFolder(name))
        return QStringLiteral("unsafe name \"%1\" taken").arg(name);
    const QString base = resourceBaseName(name);
    // The base name must be a dot-free prefix of the name; for example "p.01.tovi" gives "p".
    if (!name.startsWith(base) || base.contains(u'.'))
        return QStringLiteral("base name \"%1\" of \"%2\"").arg(base, name);
    // An empty base name passes; a non-empty one must stay in the folder too.
    if (!base.isEmpty() && !staysInFolder(base))
        return QStringLiteral("unsafe base name \"%1\"").arg(base);
    return {};
}

QString checkContentList(const QString &text)
{
    const QString list = removeLineBreaks(text);
    // Removing line breaks may only shrink the text, and only by an even count; for example
    // "a\r\nb" loses 2 characters.
    if (list.size() > text.size() || (text.size() - list.size()) % 2 != 0)
        return QStringLiteral("line breaks removed unevenly");
    const QStringList entries = contentListEntries(list);
    // An entry only counts once a ';' follows it, so entries equal separators; "a;b" gives one
    // entry for one separator.
    if (entries.size() != list.count(u';'))
        return QStringLiteral("%1 entries for %2 separators").arg(entries.size())
            .arg(list.count(u';'));
    // The entries joined back with ';', plus the final ';', must begin the list, so no character
    // inside an entry was lost or changed.
    if (!entries.isEmpty() && !list.startsWith(entries.join(u';') + u';'))
        return QStringLiteral("the entries are not the text");
    for (const QString &entry : entries) {
        const QStringList fields = entrySubFields(entry);
        // Joining the sub-fields with "||" must give back the entry exactly.
        if (fields.isEmpty() || fields.join(QStringLiteral("||")) != entry)
            return QStringLiteral("the sub-fields are not the entry \"%1\"").arg(entry);
        if (entryFileName(entry) != fields.first())
            return QStringLiteral("file name of \"%1\"").arg(entry);
        if (const QString problem = checkName(fields.first()); !problem.isEmpty())
            return problem;
    }
    return {};
}

QString checkCoverList(const QString &text)
{
    // Every element names two covers, the last element too.
    for (const QString &name : text.split(u';')) {
        // Splitting on ';' keeps an empty last element, so a text ending in ';' still yields the
        // bare names "m.gif" and "d.gif".
        for (const QString &picture : {name + QStringLiteral("m.gif"), name + "d.gif"}) {
            if (const QString problem = checkName(picture); !problem.isEmpty())
                return problem;
        }
    }
    return {};
}

// value(1) gives an empty string for an entry with one sub-field; checkName passes it, since
// isSafeFileName refuses "".
QString checkAnimationList(const QString &text)
{
    // Entries separated by ",", the file name in sub-field 1.
    for (const QString &entry : text.split(u','))
        if (const QString problem = checkName(entrySubFields(entry).value(1)); !problem.isEmpty())
            return problem;
    return {};
}

} // namespace

bool staysInFolder(const QString &name)
{
    // Restates the folder rule apart from isSafeFileName, so a flaw in either shows as a
    // disagreement.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(u'\0'))
            return false;
    // A ".." anywhere is refused, even inside a name such as "x..tovi".
    return !name.contains(QLatin1String(".."));
}

QString checkLists(const QByteArray &answer)
{
    // Code page 936 takes one or two bytes a character; an invalid byte becomes one U+FFFD.
    const QString ansiText = ansi::toUnicode(answer);
    // Each byte yields at most one character, so more characters than bytes would mean the decoder
    // added text.
    if (ansiText.size() > answer.size())
        return QStringLiteral("%1 characters from %2 bytes")
            .arg(ansiText.size())
            .arg(answer.size());
    // Each decoding is read as all three lists, stopping at the first problem.
    for (const QString &text : {QString::fromUtf8(answer), ansiText}) {
        for (auto check : {checkContentList, checkCoverList, checkAnimationList})
            if (const QString problem = check(text); !problem.isEmpty())
                return problem;
    }
    return {};
}

} // namespace tv::test
