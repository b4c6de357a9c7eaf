#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

// One request as the sites see it, and the answer a site gives, independent of the HTTP library.
namespace tv::server {

struct Incoming
{
    QString method;
    QString path;       // decoded, as received
    QString normalised; // see normalisedPath()
    QString rawQuery;   // as received, still encoded
    QUrlQuery query;
    QByteArray body;
    QString remoteAddress; // the client's address, e.g. "127.0.0.1"

    // A query value, percent-decoded.
    QString value(const QString &key) const
    {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
};

struct Answer
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QString file; // when set, the answer's body is this file's content

    static Answer text(const QByteArray &body, int status = 200)
    {
        return Answer{status, "text/plain; charset=utf-8", body, {}};
    }
    static Answer html(const QByteArray &body) { return Answer{200, "text/html; charset=utf-8", body, {}}; }
    static Answer ofFile(const QString &path, const QByteArray &type)
    {
        return Answer{200, type, {}, path};
    }
    static Answer notFound() { return text("not found\n", 404); }
    static Answer forbidden(const QByteArray &why) { return text(why + '\n', 403); }
};

} // namespace tv::server
