#pragma once

#include "http/http_exchange.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tv {

// Time-outs of one synchronous request, in milliseconds; 0 means none of its own. Connect runs
// until the request is on its way, receive between answer packets (each packet restarts it).
// The whole request, redirects included, ends at the latest when all four budgets together
// have run out (60 s when none is set), and no exchange waits more than 30 s for a connection
// or for a byte.
struct HttpTimeouts
{
    int resolveMs = 0;
    int connectMs = 0;
    int sendMs = 0;
    int receiveMs = 0;
};

// The budgets both programs give their requests to the servers (resolve, connect, send,
// receive), so that no such request holds a program longer than 25 s.
inline constexpr HttpTimeouts kServerTimeouts{5000, 5000, 5000, 10000};

// A synchronous HTTP request, the stand-in for the MSXML request objects: open, set headers
// and time-outs, send, then read status, answer and headers. send() blocks the calling thread
// until the answer is complete or has failed; it runs the transfer on a worker thread with its
// own event loop, so no window event (timer, click) of the caller runs meanwhile. Every
// answer comes from the server, never from a cache. Redirects are followed as the MSXML
// classes follow them. An answer body larger than 8 MiB is refused (not completed).
class HttpRequest
{
public:
    // Starts a new request: headers and the last answer are cleared, time-outs and the
    // headers-only choice are kept.
    void open(const QByteArray &method, const QString &url);
    void setRequestHeader(const QByteArray &name, const QByteArray &value);
    void setTimeouts(const HttpTimeouts &timeouts) { m_timeouts = timeouts; }
    // Stop reading once the status line and headers have arrived; the body is not fetched.
    void setHeadersOnly(bool headersOnly) { m_headersOnly = headersOnly; }

    // Sends the request with body and waits for the answer. Returns completed().
    bool send(const QByteArray &body = {});

    // True when the answer arrived (its headers, with setHeadersOnly); false after no
    // connection, a time-out or any other transport failure (ReadyState below 4).
    bool completed() const { return m_completed; }
    int status() const { return m_status; }                 // 0 without an answer
    QString statusText() const { return m_statusText; }
    QByteArray responseBody() const { return m_body; }
    // The body as text, decoded by the charset of Content-Type (UTF-8 when none is named;
    // GBK, GB2312 and GB18030 through code page 936).
    QString responseText() const;
    // Every response header as "Name: value\r\n" lines, in the order received.
    QString allResponseHeaders() const;
    QByteArray responseHeader(const QByteArray &name) const; // case-insensitive; empty if absent
    // Body bytes read from the network (with setHeadersOnly: before reading stopped).
    qint64 bytesReceived() const { return m_bytesReceived; }
    QString errorText() const { return m_errorText; } // why the request did not complete
    // What kind of failure that was; None after a completed request.
    HttpFailure failure() const { return m_failure; }

private:
    QByteArray m_method = "GET";
    QString m_url;
    QList<QPair<QByteArray, QByteArray>> m_requestHeaders;
    HttpTimeouts m_timeouts;
    bool m_headersOnly = false;

    bool m_completed = false;
    int m_status = 0;
    QString m_statusText;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    qint64 m_bytesReceived = 0;
    QString m_errorText;
    HttpFailure m_failure = HttpFailure::None;
};

} // namespace tv
