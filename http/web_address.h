#pragma once

#include <QString>
#include <QUrl>

namespace tv {

// An address read the way the Windows network layer read it: in the part before the query a
// "\" separates path segments like "/" (the servers' lists carry addresses such as
// ".../res/\swf\a.swf"). Everything else is taken as written.
QUrl webAddress(const QString &text);

// True for an absolute http or https address with a host: what the transfers can fetch.
bool isFetchable(const QUrl &address);

// A value for a query (a user id, a password): percent-encoded, so that no text taken from
// a user or a server can change the shape of the query.
QString queryValue(const QString &value);

} // namespace tv
