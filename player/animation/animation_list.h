#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tv {

// The play list of animation list listId: every entry is followed by ",", so the element after
// the last entry is not one. The client server is asked the first time in a run and a list it
// gave is kept in the program values for later windows. Only ids 7 to 50 have lists: any other
// id gives nullopt without a request.
std::optional<QStringList> animationList(int listId);

// The file name of a play list entry (its sub-field 1); "" when the entry has none.
QString animationFileOf(const QString &entry);

} // namespace tv
