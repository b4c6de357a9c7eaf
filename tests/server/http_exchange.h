#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QString>

// Sending requests to the reference servers the way a client sees them: through Qt's network
// stack, or byte for byte over a socket for request lines Qt would rewrite.
namespace tv::test {

struct HttpAnswer
{
    int status = 0; // 0: no HTTP answer at all
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// Through QNetworkAccessManager, redirects not followed. transferTimeoutMs 0 means none.
HttpAnswer send(const QByteArray &method, const QString &url, const QByteArray &body = {},
                int transferTimeoutMs = 0);

// Writes "METHOD TARGET HTTP/1.1" with Host, Content-Length and Connection: close to the
// server of base, and reads until the server closes.
HttpAnswer sendRaw(const QString &base, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body = {});

} // namespace tv::test
