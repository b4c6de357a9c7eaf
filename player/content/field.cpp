#include "player/content/field.h"

#include "platform/ansi.h"
#include "platform/number.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tv::content {

namespace {

constexpr char16_t kSeparator = u'|';

// Prefixes text with its character count and the separator.
QString counted(const QString &text)
{
    return QString::number(text.size()) + QChar(kSeparator) + text;
}

struct CountedText
{
    QString text;  // the characters the count names
    qsizetype end; // where they end in the text read
};

// Reads the count at the start of text and takes that many characters after the first
// separator (fewer when the text ends first). Without a separator the text holds no field:
// the result is empty and the whole text counts as read.
CountedText readCounted(const QString &text)
{
    const qsizetype separator = text.indexOf(kSeparator);
    if (separator < 0)
        return {QString(), text.size()};
    const qsizetype available = text.size() - separator - 1;
    const qsizetype count = std::clamp<qint64>(tv::number::leadingDigits(text), 0, available);
    return {text.mid(separator + 1, count), separator + 1 + count};
}

} // namespace

QString makeField(const QString &text, qsizetype size, bool bare, QRandomGenerator &rng)
{
    const QByteArray bytes = tv::ansi::fromUnicode(text);
    const QString stored = tv::ansi::toUnicode(bytes);
    QString field = bare ? stored : counted(stored);
    for (qsizetype i = bytes.size(); i < size; ++i)
        field += QChar(char16_t(33 + rng.bounded(94)));
    return bare ? field : counted(field);
}

QString takeField(QString &workText)
{
    const CountedText inner = readCounted(workText);
    workText.remove(0, inner.end);
    return readCounted(inner.text).text;
}

} // namespace tv::content
