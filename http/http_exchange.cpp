#include "http/http_exchange.h"

#include "http/tls_trust.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace tv {

namespace {

constexpr qint64 kReadBufferBytes = 1 << 20; // read ahead from the connection

QByteArray requestTarget(const QUrl &url)
{
    // No path normalisation: a leading doubled "/" goes out as written.
    const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority |
                                            QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                                            QUrl::FullyEncoded);
    return target.isEmpty() || target.startsWith('?') ? "/" + target : target;
}

bool hasHeader(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

HttpExchange::HttpExchange(Request request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
    // Methods are case-insensitive here; the request line carries the upper-case form.
    m_request.method = m_request.method.toUpper();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpExchange::onTimeOut);
}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    const bool secure = m_request.url.scheme().compare(QLatin1String("https"),
                                                       Qt::CaseInsensitive) == 0;
    if (secure) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setSslConfiguration(tls::clientConfiguration());
        m_socket = std::move(ssl);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
    }
    QTcpSocket *socket = m_socket.get();
    // The socket holds at most this much unread: a slow reader leaves the rest with the system.
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            emit connecting();
    });
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        // No error is ignored: a certificate that does not verify fails the handshake.
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    }
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);
    m_answer = HttpAnswerReader(m_request.method == "HEAD", {.maxBody = m_limits.maxBody});

    if (m_limits.connectMs > 0)
        m_timer.start(m_limits.connectMs);
    const quint16 port = m_request.url.port(secure ? 443 : 80);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->connectToHostEncrypted(m_request.url.host(), port);
    else
        socket->connectToHost(m_request.url.host(), port);
}

void HttpExchange::abort()
{
    m_timer.stop();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // The socket may be inside one of its own signals: it goes later.
    m_socket.release()->deleteLater();
}

void HttpExchange::restartIdle()
{
    // Called for every block: only the time is noted; the timer is re-armed when it fires.
    m_lastActivity.start();
    if (m_limits.idleMs <= 0)
        m_timer.stop();
    else if (!m_idlePhase || !m_timer.isActive())
        m_timer.start(m_limits.idleMs);
    m_idlePhase = true;
}

void HttpExchange::onTimeOut()
{
    if (m_idlePhase) {
        const qint64 quiet = m_lastActivity.elapsed();
        if (quiet < m_limits.idleMs) {
            m_timer.start(int(m_limits.idleMs - quiet));
            return;
        }
    }
    finish(m_idlePhase ? QStringLiteral("idle time-out") : QStringLiteral("connect time-out"));
}

void HttpExchange::sendRequest()
{
    restartIdle();
    QByteArray head = m_request.method + ' ' + requestTarget(m_request.url) +
                      " HTTP/1.1\r\n";
    const int port = m_request.url.port();
    head += "Host: " + m_request.url.host(QUrl::FullyEncoded).toLatin1() +
            (port > 0 ? ":" + QByteArray::number(port) : QByteArray()) + "\r\n";
    head += "Connection: close\r\n";
    // The bytes as stored, so that sizes are the sizes delivered.
    if (!hasHeader(m_request.headers, "Accept-Encoding"))
        head += "Accept-Encoding: identity\r\n";
    for (const auto &[name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    const QByteArray &method = m_request.method;
    if (!m_request.body.isEmpty() || method == "POST" || method == "PUT")
        head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    head += "\r\n";
    m_toWrite = head.size() + m_request.body.size();
    m_socket->write(head);
    if (!m_request.body.isEmpty())
        m_socket->write(m_request.body);
}

void HttpExchange::onBytesWritten(qint64 bytes)
{
    restartIdle();
    if (m_toWrite <= 0)
        return;
    m_toWrite -= bytes;
    if (m_toWrite <= 0)
        emit requestSent();
}

void HttpExchange::onReadyRead()
{
    if (!m_socket || m_finished)
        return;
    restartIdle();
    if (m_answer.headersDone() && !m_answer.chunked() && m_answer.buffered() == 0) {
        // The common case: the body goes from the socket into the body buffer in one block.
        parseBody();
        return;
    }
    m_answer.append(m_socket->readAll());
    if (!m_answer.headersDone()) {
        if (!m_answer.parseHead()) {
            if (!m_answer.error().isEmpty())
                finish(m_answer.error());
            return;
        }
        emit headersArrived();
        if (!m_socket)
            return; // aborted by a receiver
        // A body announced beyond the cap is refused before any of it is read; a receiver
        // that only wanted the headers has stopped by now.
        if (m_answer.announcedBeyondCap()) {
            finish(QStringLiteral("answer too large"));
            return;
        }
    }
    parseBody();
}

void HttpExchange::parseBody()
{
    if (m_finished)
        return;
    if (!m_answer.bodyExpected()) {
        finish();
        return;
    }
    const qint64 before = m_answer.bodyReceived();
    if (!m_answer.parseBody()) {
        finish(m_answer.error());
        return;
    }
    // Once the buffer is read, the socket gives what the body still takes, and no more.
    const qint64 left = m_answer.bodyWanted();
    if (m_answer.buffered() == 0 && left > 0 && m_socket && m_socket->bytesAvailable() > 0) {
        m_answer.append(m_socket->read(std::min(left, m_socket->bytesAvailable())));
        if (!m_answer.parseBody()) {
            finish(m_answer.error());
            return;
        }
    }
    if (m_answer.bodyReceived() > before) {
        emit readyRead();
        if (!m_socket)
            return;
    }
    if (m_answer.isComplete())
        finish();
}

void HttpExchange::onDisconnected()
{
    if (m_finished || !m_socket)
        return;
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_finished || !m_socket)
        return;
    finish(m_answer.errorAtClose()); // empty when the answer ends with the connection
}

void HttpExchange::onSocketError()
{
    if (!m_socket || m_finished)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    // A connection that closes or fails before the handshake is through is no secure one.
    const auto *ssl = qobject_cast<const QSslSocket *>(m_socket.get());
    const bool handshaking = ssl && !ssl->isEncrypted();
    if (error == QAbstractSocket::RemoteHostClosedError && !handshaking)
        return onDisconnected();
    const bool tls = error == QAbstractSocket::SslHandshakeFailedError
        || error == QAbstractSocket::SslInvalidUserDataError
        || error == QAbstractSocket::SslInternalError
        || (handshaking && ssl->state() == QAbstractSocket::ConnectedState);
    finish(m_socket->errorString(), tls ? HttpFailure::Tls : HttpFailure::Network);
}

void HttpExchange::finish(const QString &error, HttpFailure failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    m_failure = error.isEmpty() ? HttpFailure::None : failure;
    abort();
    emit finished();
}

} // namespace tv
