#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "http/http_answer.h"

#include <memory>
#include <optional>

class QTcpSocket;

namespace tv {

// Why a request ended without an answer, for callers that tell people apart from other failures
// a connection that was refused for its security.
enum class HttpFailure {
    None,
    Network, // no connection, a time-out, a cut-off, malformed or oversized answer
    Tls,     // the secure connection failed: a certificate not trusted, not the host's, out of
             // date, or no handshake
};

// One HTTP/1.1 request and its answer, on a connection of its own that closes afterwards.
// The request line carries the address's path and query exactly as written: the servers'
// addresses are joined by plain concatenation and may hold a doubled "/" after the host,
// which Qt's own network access would rewrite. Runs on the thread that owns it; its signals
// come from that thread's event loop.
//
// Every exchange is bounded: the connection must stand within the connect time-out, no wait
// for the peer may exceed the idle time-out, and the head, its lines, chunk lines and
// (when a cap is set) the body have a cap. An https exchange trusts exactly what
// tls::clientConfiguration() trusts; a certificate that does not verify ends it (HttpFailure::Tls). Interim answers (1xx) are skipped. The answer's
// bytes are read by HttpAnswerReader.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method = "GET";
        QUrl url;
        HttpHeaders headers;
        QByteArray body;
    };

    struct Limits
    {
        int connectMs = 30000; // from start() until the connection stands
        int idleMs = 30000;    // longest time without a byte sent or received
        qint64 maxBody = -1;   // body bytes at most; -1: no cap (the caller streams them away)
    };

    explicit HttpExchange(Request request, QObject *parent = nullptr);
    ~HttpExchange() override;

    void setLimits(const Limits &limits) { m_limits = limits; } // before start()

    // Looks the host up, connects and sends the request.
    void start();
    // Stops at once; no signal follows.
    void abort();

    QUrl url() const { return m_request.url; }
    bool headersReceived() const { return m_answer.headersDone(); }
    int status() const { return m_answer.status(); }
    QString reasonPhrase() const { return m_answer.reasonPhrase(); }
    HttpHeaders headers() const { return m_answer.headers(); }
    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const { return m_answer.header(name); }
    std::optional<qint64> contentLength() const { return m_answer.contentLength(); }

    // Body bytes received and not yet read.
    qint64 bytesAvailable() const { return m_answer.bodyAvailable(); }
    // Hands the received body bytes over (moved out, not copied).
    QByteArray readAll() { return m_answer.takeBody(); }

    bool isFinished() const { return m_finished; }
    // Set when the exchange ended without a complete answer (no connection, a time-out, a
    // cut-off answer, a malformed or oversized one).
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    HttpFailure failure() const { return m_failure; }

signals:
    void connecting();       // the host is known and the connection is being made
    void requestSent();      // the whole request is on its way
    void headersArrived();   // status line and headers of the final answer are in
    void readyRead();        // body bytes arrived
    void finished();         // the answer is complete, or the exchange failed (hasError)

private:
    void sendRequest(); // once connected (and encrypted, for https)
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onTimeOut();
    void parseBody();
    void finish(const QString &error = {}, HttpFailure failure = HttpFailure::Network);
    void restartIdle();

    Request m_request;
    Limits m_limits;
    std::unique_ptr<QTcpSocket> m_socket;
    QTimer m_timer;               // connect time-out, then idle time-out
    QElapsedTimer m_lastActivity; // since the last byte sent or received
    bool m_idlePhase = false;     // connected: the timer watches for idleness
    HttpAnswerReader m_answer;    // set up by start(), with the method and the body cap
    qint64 m_toWrite = 0;
    bool m_finished = false;
    QString m_error;
    HttpFailure m_failure = HttpFailure::None;
};

} // namespace tv
