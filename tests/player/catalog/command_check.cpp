/*
 * Reads one server answer three ways and returns the first problem found as text, or an empty
 * string when there is none. checkServerAnswer decodes the bytes as UTF-8 and runs checkNumbers on
 * the text, then checkCommand. It then runs checkCommand again with "vb:" put in front, but only
 * when the text lacked that prefix. checkCommand hands each argument to checkIndex. Every check
 * returns at its first finding, so a message names a single problem.
 */
#include "tests/player/catalog/command_check.h"

#include "platform/number.h"
#include "player/catalog/page_command.h"
#include "player/session/content_list.h"

#include <algorithm>
#include <cmath>

namespace tv::test {

namespace {

bool hasAsciiDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString checkNumbers(const QString &text)
{
    // The login answer: accepted when above 0.
    const double value = number::lenientValue(text);
    if (!std::isfinite(value))
        return QStringLiteral("login answer read as %1").arg(value);
    // A nonzero value must have come from at least one ASCII digit 0 to 9. For example, "abc" read
    // as 5 is reported, while "abc" read as 0 passes.
    if (value != 0 && !hasAsciiDigit(text))
        return QStringLiteral("login answer %1 without a digit").arg(value);
    // The launcher's file size.
    const qint64 size = number::leadingDigits(text);
    // Negative sizes are reported, and a nonzero size also needs a digit in the text.
    if (size < 0 || (size != 0 && !hasAsciiDigit(text)))
        return QStringLiteral("file size %1").arg(size);
    return {};
}

QString checkIndex(const QString &arg)
{
    // Only arguments that bookIndexOf accepts are checked as indexes. The index must equal
    // arg.toInt(), and toInt gives 0 when it cannot read the text, so a nonzero index from
    // unreadable text is reported.
    if (const std::optional<qint16> index = bookIndexOf(arg)) {
        if (arg.toInt() != *index)
            return QStringLiteral("book index %1 from \"%2\"").arg(*index).arg(arg);
        // The covers are asked for by the index as the page wrote it, and kept by its value.
        for (const char *cover : {"m.gif", "d.gif"}) {
            // Both the cover name built from the text as written and the one built from the number
            // must pass isSafeFileName, for "m.gif" and "d.gif" alike.
            if (!isSafeFileName(arg + QLatin1String(cover))
                || !isSafeFileName(QString::number(*index) + QLatin1String(cover)))
                return QStringLiteral("cover of book \"%1\"").arg(arg);
        }
    }
    if (const std::optional<qint16> number = commandNumber(arg)) {
        // The number may differ from the trimmed text's double value by at most 0.5. " 3 " giving
        // 3 passes, while "3.9" giving 3 differs by 0.9 and is reported.
        if (std::abs(arg.trimmed().toDouble() - *number) > 0.5)
            return QStringLiteral("number %1 from \"%2\"").arg(*number).arg(arg);
    }
    return {};
}

QString checkCommand(const QString &title)
{
    const PageCommand command = parsePageCommand(title);
    // isCommand must agree exactly with the "vb:" prefix, in both directions.
    if (command.isCommand != title.startsWith(QLatin1String("vb:")))
        return QStringLiteral("command or not, wrongly");
    if (!command.isCommand && (!command.name.isEmpty() || !command.args.isEmpty()))
        return QStringLiteral("a name or arguments from a title that is no command");
    if (command.name.contains(u' ') || command.name.contains(u'(') || command.name.contains(u')')
        || command.name != command.name.trimmed())
        return QStringLiteral("command name \"%1\"").arg(command.name);
    for (const QString &arg : command.args) {
        // Quotes, commas and parentheses inside an argument are reported the same way as in the
        // name.
        if (arg.contains(u'\'') || arg.contains(u',') || arg.contains(u'(') || arg.contains(u')'))
            return QStringLiteral("argument \"%1\"").arg(arg);
        if (const QString problem = checkIndex(arg); !problem.isEmpty())
            return problem;
    }
    return {};
}

} // namespace

QString checkServerAnswer(const QByteArray &answer)
{
    const QString text = QString::fromUtf8(answer);
    if (const QString problem = checkNumbers(text); !problem.isEmpty())
        return problem;
    // This checks the text as it came. The second run below adds "vb:" only when it was missing,
    // since otherwise it would only repeat this one.
    if (const QString problem = checkCommand(text); !problem.isEmpty())
        return problem;
    // The same text as a command, so that every input reaches the arguments.
    return text.startsWith(QLatin1String("vb:")) ? QString() : checkCommand("vb:" + text);
}

} // namespace tv::test
