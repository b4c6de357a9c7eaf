/*
 * Reads numbers from text in three ways: two lenient readers that give 0 when there is no number,
 * and a strict reader that accepts only canonical positive decimals, with one overflow-checked
 * digit loop serving its int and qint64 forms.
 */
#include "platform/number.h"

#include <limits>

namespace tv::number {

qint64 leadingDigits(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    qint64 value = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Before multiplying, value is compared with (kMax - digit) / 10, so an overflow saturates
        // at kMax and later digits keep it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

double lenientValue(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Whitespace is dropped anywhere, so "1 2.5" reads as 12.5.
        if (c != u' ' && c != u'\t' && c != u'\n')
            kept.append(c);
    }
    qsizetype end = 0;
    if (end < kept.size() && (kept.at(end) == u'+' || kept.at(end) == u'-'))
        ++end;
    bool seenPoint = false;
    bool seenDigit = false;
    for (; end < kept.size(); ++end) {
        const QChar c = kept.at(end);
        // Only ASCII digits count, since isDigit also accepts digits of other scripts.
        if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            // A second point or any other character ends the number: "1.2.3" reads as 1.2.
            break;
        }
    }
    // A lone sign or point, such as "-" or ".", has no digit and gives 0.
    if (!seenDigit)
        return 0.0;
    bool ok = false;
    const double value = kept.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

namespace {

// Digits only, the first not 0, no more than max.
std::optional<qint64> strictPositiveUpTo(QByteArrayView text, qint64 max)
{
    if (text.isEmpty() || text.front() == '0')
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // The same test rejects instead of saturating: with max INT_MAX, "2147483648" fails on its
        // last digit, because 214748364 exceeds (2147483647 - 8) / 10 = 214748363.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<int> strictPositive(QByteArrayView text)
{
    const auto value = strictPositiveUpTo(text, std::numeric_limits<int>::max());
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

std::optional<qint64> strictPositive64(QByteArrayView text)
{
    return strictPositiveUpTo(text, std::numeric_limits<qint64>::max());
}

} // namespace tv::number
