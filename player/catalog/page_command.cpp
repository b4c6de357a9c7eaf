/*
 * Turns a catalog page's title into a page command, and checks the command's arguments as 16-bit
 * numbers before the window acts on them: bookIndexOf for book indexes and commandNumber for other
 * numbers.
 */
#include "player/catalog/page_command.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tv {

PageCommand parsePageCommand(const QString &title)
{
    PageCommand command;
    if (!title.startsWith(QLatin1String("vb:")))
        return command;
    command.isCommand = true;

    QString rest = title.mid(3);
    // Both parentheses become blanks, so "vb:Operate('3','a.mp3')" reads "Operate '3','a.mp3' ".
    // Its first blank ends the name, and the arguments come out as "3" and "a.mp3".
    rest.replace(u'(', u' ').replace(u')', u' ');
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0)
        return command; // no blank: no name, nothing to run

    command.name = rest.left(blank).trimmed();
    const QStringList parts = rest.mid(blank).split(u',');
    for (const QString &part : parts)
        command.args.append(part.trimmed().remove(u'\''));
    return command;
}

std::optional<qint16> bookIndexOf(const QString &text)
{
    // Five digits at most keeps toInt within int; the range check below still rejects values such
    // as 99999.
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]{1,5}$"));
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(value);
}

std::optional<qint16> commandNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // nearbyint follows the current rounding mode, half to even by default: "2.5" gives 2 and
    // "3.5" gives 4.
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace tv
