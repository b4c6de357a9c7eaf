#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

// A command a catalog page gives by setting its document title to "vb:" + name + "(" +
// comma-separated arguments + ")".
struct PageCommand
{
    bool isCommand = false; // the title starts with "vb:"; the window then resets the title
    QString name;           // empty when the title names none: nothing runs
    QStringList args;       // trimmed, every "'" removed; blanks inside the quotes stay

    // The argument at index, or null when the page gave too few: the command does nothing.
    std::optional<QString> arg(qsizetype index) const
    {
        return index < args.size() ? std::optional(args.at(index)) : std::nullopt;
    }
};

// Reads a page command out of a browser title the way the catalog pages expect.
PageCommand parsePageCommand(const QString &title);

// The book index an Operate command names: a whole decimal number in 16 bits, nothing else,
// since it names files and the content list to ask for.
std::optional<qint16> bookIndexOf(const QString &text);

// A page command's number (OperateSWF, OperateIsPlay) as a 16-bit integer: the trimmed text
// read as a decimal number, rounded half to even, in range; anything else is no number.
std::optional<qint16> commandNumber(const QString &text);

} // namespace tv
