#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkReply>
#include <QString>

// HTTP exchanges byte for byte over a blocking socket, for request lines that Qt's network
// stack would rewrite (it sends a leading "//" as "/" and resolves ".."). No event loop runs.
namespace tv::test {

struct HttpAnswer
{
    int status = 0; // 0: no HTTP answer at all
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// Writes "METHOD TARGET HTTP/1.1" with Host, a form Content-Type, Content-Length and
// Connection: close to the server of base (an "http://host:port/" address, or "https://" over
// TLS, trusting the system's CAs and those in the PEM file caFile), and reads until the
// server closes. fromAddress: the local address to send from (empty: any), for example
// "127.0.0.2" to be another loopback client. No answer (status 0) when TLS fails.
HttpAnswer sendRaw(const QString &base, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body = {}, const QString &fromAddress = {},
                   const QString &caFile = {});

} // namespace tv::test
