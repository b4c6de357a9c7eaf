#include "platform/http_exchange.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace tv {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024; // a head larger than this is refused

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
}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    const bool secure = m_request.url.scheme().compare(QLatin1String("https"),
                                                       Qt::CaseInsensitive) == 0;
    if (secure)
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            emit connecting();
    });
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    else
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);

    const quint16 port = m_request.url.port(secure ? 443 : 80);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->connectToHostEncrypted(m_request.url.host(), port);
    else
        socket->connectToHost(m_request.url.host(), port);
}

void HttpExchange::abort()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // The socket may be inside one of its own signals: it goes later.
    m_socket.release()->deleteLater();
}

void HttpExchange::sendRequest()
{
    QByteArray head = m_request.method.toUpper() + ' ' + requestTarget(m_request.url) +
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
    const QByteArray method = m_request.method.toUpper();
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
    if (m_toWrite <= 0)
        return;
    m_toWrite -= bytes;
    if (m_toWrite <= 0)
        emit requestSent();
}

void HttpExchange::onReadyRead()
{
    if (!m_socket)
        return;
    m_buffer += m_socket->readAll();
    if (!m_headersDone) {
        if (!parseHead())
            return;
        emit headersArrived();
        if (!m_socket)
            return; // aborted by a receiver
    }
    parseBody();
}

bool HttpExchange::parseHead()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadBytes)
            finish(QStringLiteral("answer head too large"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    m_status = statusLine.size() >= 2 ? statusLine.at(1).toInt(&ok) : 0;
    if (!ok || !statusLine.first().startsWith("HTTP/")) {
        finish(QStringLiteral("not an HTTP answer"));
        return false;
    }
    m_reason = QString::fromLatin1(lines.first().trimmed().split(' ').mid(2).join(' '));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    m_chunked = header("Transfer-Encoding").toLower().contains("chunked");
    bool known = false;
    const qint64 length = header("Content-Length").toLongLong(&known);
    if (known && length >= 0 && !m_chunked)
        m_contentLength = length;
    m_headersDone = true;
    return true;
}

bool HttpExchange::bodyExpected() const
{
    return m_request.method.toUpper() != "HEAD" && m_status != 204 && m_status != 304 &&
           (m_status < 100 || m_status >= 200);
}

void HttpExchange::parseBody()
{
    if (m_finished)
        return;
    if (!bodyExpected()) {
        finish();
        return;
    }
    const qsizetype before = m_body.size();
    if (!m_chunked) {
        qint64 take = m_buffer.size();
        if (m_contentLength)
            take = std::min(take, *m_contentLength - m_bodyReceived);
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_bodyReceived += take;
    } else {
        while (!m_trailers) {
            if (m_chunkLeft < 0) {
                const qsizetype eol = m_buffer.indexOf("\r\n");
                if (eol < 0)
                    break;
                bool ok = false;
                m_chunkLeft = m_buffer.left(eol).split(';').first().trimmed().toLongLong(&ok, 16);
                m_buffer.remove(0, eol + 2);
                if (!ok || m_chunkLeft < 0) {
                    finish(QStringLiteral("malformed chunk"));
                    return;
                }
                if (m_chunkLeft == 0)
                    m_trailers = true;
                continue;
            }
            if (m_chunkLeft > 0) {
                const qint64 take = std::min<qint64>(m_chunkLeft, m_buffer.size());
                m_body += m_buffer.left(take);
                m_buffer.remove(0, take);
                m_chunkLeft -= take;
                m_bodyReceived += take;
                if (m_chunkLeft > 0)
                    break;
            }
            if (m_buffer.size() < 2)
                break;
            m_buffer.remove(0, 2); // the line end after the chunk's data
            m_chunkLeft = -1;
        }
    }
    if (m_body.size() > before) {
        emit readyRead();
        if (!m_socket)
            return;
    }
    const bool lengthReached = m_contentLength && m_bodyReceived >= *m_contentLength;
    const bool chunksDone = m_chunked && m_trailers && m_buffer.contains("\r\n");
    if (lengthReached || chunksDone)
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
    if (!m_headersDone)
        finish(QStringLiteral("connection closed without an answer"));
    else if (m_chunked || m_contentLength)
        finish(QStringLiteral("connection closed before the end of the answer"));
    else
        finish(); // the answer ends with the connection
}

void HttpExchange::onSocketError()
{
    if (!m_socket || m_finished)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return onDisconnected();
    finish(m_socket->errorString());
}

void HttpExchange::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    emit finished();
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray HttpExchange::readAll()
{
    return std::exchange(m_body, QByteArray());
}

} // namespace tv
