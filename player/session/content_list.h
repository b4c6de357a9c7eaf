#pragma once

#include <QString>
#include <QStringList>

// The content list of the client server: entries each followed by ";", sub-fields of an entry
// separated by "||" (archive file name, page template number, ...). Carriage-return line-feed
// pairs carry no meaning. Both programs read it the same way.
namespace tv {

// The text with every carriage-return line-feed pair removed.
QString removeLineBreaks(const QString &text);

// The entries of a list text (line breaks already removed): the text split at ";" without
// its last element, so an entry not followed by ";" is lost. Empty entries stay in place.
QStringList contentListEntries(const QString &listText);

// The sub-fields of one entry, split at "||".
QStringList entrySubFields(const QString &entry);

// Sub-field 0 of an entry: the archive's file name.
QString entryFileName(const QString &entry);

// The part of a file name before its first ".".
QString resourceBaseName(const QString &fileName);

// A page table item (the catalog window's List1) for a content page: the resource's base
// name, ":", and the entry's page template sub-field.
QString pageTableItem(const QString &baseName, const QString &templateField);

// The parts the book window reads out of a page table item: the item trimmed and split at
// ":", part 0 the resource name and part 1 the template number ("" for a part not there).
struct PageTableParts
{
    QString resName;
    QString templateNumber;
};
PageTableParts pageTableParts(const QString &item);

// Whether a file name from a server may be used inside a store folder: not empty, not ".",
// and without "/", "\", ".." or NUL, so it can never leave its folder.
bool isSafeFileName(const QString &name);

} // namespace tv
