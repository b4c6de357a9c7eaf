/*
 * Runs one HTTP/1.1 exchange over its own TCP or TLS socket, driven by signals. start() connects,
 * sendRequest() writes the head and body once connected or encrypted, and onReadyRead() feeds
 * incoming bytes through parseHead() and then parseBody(), which handles Content-Length, chunked
 * and close-delimited bodies. One timer covers first the connect phase and then an idle phase that
 * any socket activity pushes back. Every ending goes through finish(), which records the error,
 * drops the socket and emits finished() once. Unparsed bytes wait in m_buffer, while body bytes
 * collect in m_body until readAll() takes them.
 */
#include "platform/http_exchange.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

namespace tv {

namespace {

// Head lines count against this together with the bytes of leading blank lines and of trailer
// lines.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;  // status line and headers, and the trailers
constexpr qsizetype kMaxLineBytes = 8 * 1024;   // one header or trailer line
constexpr qsizetype kMaxChunkLineBytes = 1024;  // a chunk's size line with its extensions
constexpr qsizetype kMaxChunkDigits = 10;       // chunk sizes below 1 TiB; beyond is absurd
constexpr qsizetype kMaxLengthDigits = 18;      // Content-Length values that fit in qint64
constexpr int kMaxInterimAnswers = 8;           // 1xx answers skipped before the final one
// Caps the socket's own read buffer.
constexpr qint64 kReadBufferBytes = 1 << 20;    // read ahead from the connection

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

// Empty text fails, so an empty Content-Length value or chunk size is rejected.
bool allOf(const QByteArray &text, bool (*test)(char))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), test);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A line without its line end: "\n" or "\r\n".
QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The announced length: every Content-Length value (a header may repeat, or list values)
// must be the same plain decimal number. Empty optional when none is announced; false in
// valid when a value is negative, not a number, too large or in conflict with another.
std::optional<qint64> announcedLength(const HttpHeaders &headers, bool *valid)
{
    *valid = true;
    std::optional<qint64> length;
    // For example "Content-Length: 10, 10" gives 10; "10, 12" is invalid, as is "-1", which is not
    // all digits.
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            // The 18-digit cap keeps toLongLong from overflowing, since eighteen nines lie below
            // the qint64 maximum.
            if (!allOf(digits, isDigit) || digits.size() > kMaxLengthDigits) {
                *valid = false;
                return std::nullopt;
            }
            const qint64 number = digits.toLongLong();
            if (length && *length != number) {
                *valid = false;
                return std::nullopt;
            }
            length = number;
        }
    }
    return length;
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
    // Only the https scheme, in any case, selects TLS; any other scheme goes over plain TCP.
    const bool secure = m_request.url.scheme().compare(QLatin1String("https"),
                                                       Qt::CaseInsensitive) == 0;
    if (secure)
        m_socket = std::make_unique<QSslSocket>();
    else
        m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    // The socket holds at most this much unread: a slow reader leaves the rest with the system.
    socket->setReadBufferSize(kReadBufferBytes);
    // connecting() is emitted each time the socket enters ConnectingState.
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            emit connecting();
    });
    // A TLS socket is ready only after its handshake, so the request waits for encrypted rather
    // than connected.
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    else
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);

    // The connect time-out runs until sendRequest switches to the idle phase; zero or less means
    // no limit.
    if (m_limits.connectMs > 0)
        m_timer.start(m_limits.connectMs);
    // The scheme's default port applies unless the address names one.
    const quint16 port = m_request.url.port(secure ? 443 : 80);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket))
        ssl->connectToHostEncrypted(m_request.url.host(), port);
    else
        socket->connectToHost(m_request.url.host(), port);
}

void HttpExchange::abort()
{
    m_timer.stop();
    // A second call finds no socket and only stops the timer.
    if (!m_socket)
        return;
    // Disconnecting first keeps the socket's abort from calling back into this object.
    m_socket->disconnect(this);
    m_socket->abort();
    // The socket may be inside one of its own signals: it goes later.
    m_socket.release()->deleteLater();
}

void HttpExchange::restartIdle()
{
    // Called for every block: only the time is noted; the timer is re-armed when it fires.
    m_lastActivity.start();
    // Entering the idle phase from the connect phase always restarts the timer with the idle
    // budget; m_idlePhase stays true from then on.
    if (m_limits.idleMs <= 0)
        m_timer.stop();
    else if (!m_idlePhase || !m_timer.isActive())
        m_timer.start(m_limits.idleMs);
    m_idlePhase = true;
}

void HttpExchange::onTimeOut()
{
    // The idle timer fires at the time set when it was armed; if activity came since, it re-arms
    // for the rest. For example idleMs 5000 with the last block 3000 ms ago re-arms for 2000.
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
    // Connected: the connect phase ends here and the idle phase begins.
    restartIdle();
    QByteArray head = m_request.method + ' ' + requestTarget(m_request.url) +
                      " HTTP/1.1\r\n";
    const int port = m_request.url.port();
    head += "Host: " + m_request.url.host(QUrl::FullyEncoded).toLatin1() +
            (port > 0 ? ":" + QByteArray::number(port) : QByteArray()) + "\r\n";
    // With Connection: close, an answer without a length ends when the connection does, which
    // onDisconnected relies on.
    head += "Connection: close\r\n";
    // The bytes as stored, so that sizes are the sizes delivered.
    if (!hasHeader(m_request.headers, "Accept-Encoding"))
        head += "Accept-Encoding: identity\r\n";
    for (const auto &[name, value] : m_request.headers)
        head += name + ": " + value + "\r\n";
    const QByteArray &method = m_request.method;
    // Content-Length goes out with any body, and always for POST and PUT, as 0 when the body is
    // empty.
    if (!m_request.body.isEmpty() || method == "POST" || method == "PUT")
        head += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    head += "\r\n";
    // Counts head and body together so that requestSent fires once the last byte has been written.
    m_toWrite = head.size() + m_request.body.size();
    m_socket->write(head);
    if (!m_request.body.isEmpty())
        m_socket->write(m_request.body);
}

void HttpExchange::onBytesWritten(qint64 bytes)
{
    restartIdle();
    // After the request has gone, writes only count as activity.
    if (m_toWrite <= 0)
        return;
    m_toWrite -= bytes;
    if (m_toWrite <= 0)
        emit requestSent();
}

void HttpExchange::onReadyRead()
{
    // Bytes that arrive after finish() or abort() are ignored.
    if (!m_socket || m_finished)
        return;
    restartIdle();
    if (m_headersDone && !m_chunked && m_buffer.isEmpty()) {
        // The common case: the body goes from the socket into the body buffer in one block.
        parseBody();
        return;
    }
    // Everything readable is taken when the head is still unparsed, the body is chunked, or
    // buffered bytes wait.
    m_buffer += m_socket->readAll();
    if (!m_headersDone) {
        if (!parseHead())
            return;
        emit headersArrived();
        if (!m_socket)
            return; // aborted by a receiver
        // A body announced beyond the cap is refused before any of it is read; a receiver
        // that only wanted the headers has stopped by now.
        if (m_limits.maxBody >= 0 && m_contentLength && *m_contentLength > m_limits.maxBody
            && bodyExpected()) {
            finish(QStringLiteral("answer too large"));
            return;
        }
    }
    parseBody();
}

// True once a final answer's head has been taken; false when more bytes are needed or finish()
// ran. An interim answer's head is removed from m_buffer and the loop parses the next one.
bool HttpExchange::parseHead()
{
    for (;;) {
        // Lines are checked as they complete: neither a long line nor a long head waits for
        // its end.
        qsizetype scanned = 0;
        qsizetype headEnd = -1;
        bool firstLine = true;
        while (headEnd < 0) {
            const qsizetype eol = m_buffer.indexOf('\n', scanned);
            const qsizetype length = (eol < 0 ? m_buffer.size() : eol) - scanned;
            // A line over kMaxLineBytes fails even before its line end arrives.
            if (length > kMaxLineBytes) {
                finish(QStringLiteral("answer header line too long"));
                return false;
            }
            // The head so far, up to the current line, plus the leading blank lines already
            // removed must stay within kMaxHeadBytes.
            if (m_droppedLineBytes + (eol < 0 ? m_buffer.size() : eol + 1) > kMaxHeadBytes) {
                finish(QStringLiteral("answer head too large"));
                return false;
            }
            if (eol < 0)
                return false;
            // A blank line is an empty one or a lone CR.
            const bool blank = length == 0 || (length == 1 && m_buffer.at(scanned) == '\r');
            scanned = eol + 1;
            if (blank && firstLine) {
                m_buffer.remove(0, scanned); // empty lines before an answer are skipped
                m_droppedLineBytes += scanned;
                scanned = 0;
            } else if (blank) {
                headEnd = scanned;
            }
            // firstLine stays true only through leading blank lines; after the first non-blank
            // line, the next blank one ends the head.
            firstLine = firstLine && blank;
        }
        const QList<QByteArray> lines = withoutLineEnd(m_buffer.left(headEnd)).split('\n');
        m_buffer.remove(0, headEnd);

        const QByteArray statusLine = withoutLineEnd(lines.first());
        const QList<QByteArray> parts = statusLine.split(' ');
        // A status line needs an HTTP/ version and a three-digit code, as in "HTTP/1.1 200 OK";
        // the reason may be empty or contain spaces.
        if (parts.size() < 2 || !parts.first().startsWith("HTTP/")
            || !allOf(parts.at(1), isDigit) || parts.at(1).size() != 3) {
            finish(QStringLiteral("not an HTTP answer"));
            return false;
        }
        m_status = parts.at(1).toInt();
        m_reason = QString::fromLatin1(parts.mid(2).join(' '));
        if (m_status >= 200)
            return takeHeaders(lines);
        // An interim answer (100 Continue, 103 Early Hints): the final one follows. A switch
        // of protocols was never asked for.
        if (m_status == 101 || ++m_interimAnswers > kMaxInterimAnswers) {
            finish(QStringLiteral("unexpected interim answer %1").arg(m_status));
            return false;
        }
    }
}

bool HttpExchange::takeHeaders(const QList<QByteArray> &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutLineEnd(lines.at(i)).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // When chunked is named, Content-Length is not read at all.
    m_chunked = header("Transfer-Encoding").toLower().contains("chunked");
    if (!m_chunked) {
        bool valid = true;
        m_contentLength = announcedLength(m_headers, &valid);
        if (!valid) {
            finish(QStringLiteral("invalid Content-Length"));
            return false;
        }
    }
    m_headersDone = true;
    return true;
}

// HEAD answers and 204 and 304 answers carry no body, whatever their headers say.
bool HttpExchange::bodyExpected() const
{
    return m_request.method != "HEAD" && m_status != 204 && m_status != 304;
}

// Moves bytes from the front of m_buffer into m_body after counting them against maxBody; a
// negative maxBody means no cap.
bool HttpExchange::takeBody(qint64 bytes)
{
    m_bodyReceived += bytes;
    if (m_limits.maxBody >= 0 && m_bodyReceived > m_limits.maxBody) {
        finish(QStringLiteral("answer too large"));
        return false;
    }
    // When the whole buffer goes into an empty body, the buffer is moved instead of copied.
    if (bytes == m_buffer.size() && m_body.isEmpty())
        m_body = std::exchange(m_buffer, QByteArray());
    else {
        m_body += QByteArrayView(m_buffer).first(bytes);
        m_buffer.remove(0, bytes);
    }
    return true;
}

// Takes whatever part of the body is available, emits readyRead when body bytes were added, and
// finishes once the body is complete. An answer with neither a length nor chunks completes only in
// onDisconnected.
void HttpExchange::parseBody()
{
    if (m_finished)
        return;
    if (!bodyExpected()) {
        finish();
        return;
    }
    const qint64 before = m_bodyReceived;
    bool complete = false;
    if (m_chunked) {
        if (!parseChunks())
            return;
        complete = m_trailers && m_chunkLeft == 0;
    } else {
        // Without a length the wanted count is unbounded; for example a length of 100 with 40
        // received wants 60.
        const qint64 wanted = m_contentLength ? *m_contentLength - m_bodyReceived
                                              : std::numeric_limits<qint64>::max();
        if (!m_buffer.isEmpty() && !takeBody(std::min<qint64>(wanted, m_buffer.size())))
            return;
        const qint64 left = wanted - (m_bodyReceived - before);
        // With the buffer drained, reads straight from the socket at most what is still wanted,
        // leaving any bytes past the body unread.
        if (m_buffer.isEmpty() && left > 0 && m_socket && m_socket->bytesAvailable() > 0) {
            m_buffer = m_socket->read(std::min(left, m_socket->bytesAvailable()));
            if (!takeBody(m_buffer.size()))
                return;
        }
        complete = m_contentLength && m_bodyReceived >= *m_contentLength;
    }
    if (m_bodyReceived > before) {
        // A receiver of readyRead may abort the exchange; then the socket is gone and nothing more
        // is done.
        emit readyRead();
        if (!m_socket)
            return;
    }
    if (complete)
        finish();
}

// A state machine over m_buffer: m_chunkLeft -1 awaits a size line, a positive value counts data
// still due, m_chunkEnd awaits the CRLF after the data, and m_trailers reads trailer lines until a
// blank one sets m_chunkLeft to 0. Returns false only after finish(), and true when more bytes are
// needed or the end is reached.
bool HttpExchange::parseChunks()
{
    for (;;) {
        if (m_trailers) {
            // Trailer lines up to an empty one; m_chunkLeft 0 marks the end.
            if (m_chunkLeft == 0)
                return true;
            const qsizetype eol = m_buffer.indexOf('\n');
            if ((eol < 0 ? m_buffer.size() : eol) > kMaxLineBytes) {
                finish(QStringLiteral("answer trailer line too long"));
                return false;
            }
            // Trailer bytes add to m_droppedLineBytes and are capped at kMaxHeadBytes along with
            // it.
            if (m_droppedLineBytes + (eol < 0 ? m_buffer.size() : eol + 1) > kMaxHeadBytes) {
                finish(QStringLiteral("answer trailers too large"));
                return false;
            }
            if (eol < 0)
                return true;
            const bool blank = withoutLineEnd(m_buffer.left(eol + 1)).isEmpty();
            m_buffer.remove(0, eol + 1);
            m_droppedLineBytes += eol + 1;
            if (blank)
                m_chunkLeft = 0;
            continue;
        }
        if (m_chunkEnd) {
            if (m_buffer.size() < 2)
                return true;
            // The data must be followed by exactly CRLF; a bare LF is refused here.
            if (!m_buffer.startsWith("\r\n")) {
                finish(QStringLiteral("malformed chunk: no line end after its data"));
                return false;
            }
            m_buffer.remove(0, 2);
            m_chunkEnd = false;
            m_chunkLeft = -1;
            continue;
        }
        if (m_chunkLeft < 0) {
            const qsizetype eol = m_buffer.indexOf('\n');
            if ((eol < 0 ? m_buffer.size() : eol) > kMaxChunkLineBytes) {
                finish(QStringLiteral("chunk size line too long"));
                return false;
            }
            if (eol < 0)
                return true;
            // Extensions after ";" are dropped; for example "1A;x=y\r\n" gives 1A, a 26-byte
            // chunk.
            QByteArray digits = withoutLineEnd(m_buffer.left(eol + 1)).split(';').first().trimmed();
            m_buffer.remove(0, eol + 1);
            if (!allOf(digits, isHexDigit)) {
                finish(QStringLiteral("malformed chunk size"));
                return false;
            }
            // Leading zeros are stripped before the digit cap, so "0000000000010" is still 16
            // bytes.
            while (digits.size() > 1 && digits.startsWith('0'))
                digits.remove(0, 1);
            if (digits.size() > kMaxChunkDigits) {
                finish(QStringLiteral("chunk size out of range"));
                return false;
            }
            m_chunkLeft = digits.toLongLong(nullptr, 16);
            // The last chunk, of size 0, starts the trailers; there, m_chunkLeft -1 means the end
            // is not reached yet.
            if (m_chunkLeft == 0) {
                m_trailers = true;
                m_chunkLeft = -1;
            }
            continue;
        }
        // Takes the data at hand, at most what the chunk still owes.
        const qint64 take = std::min<qint64>(m_chunkLeft, m_buffer.size());
        if (take == 0)
            return true;
        if (!takeBody(take))
            return false;
        m_chunkLeft -= take;
        if (m_chunkLeft == 0)
            m_chunkEnd = true;
    }
}

void HttpExchange::onDisconnected()
{
    if (m_finished || !m_socket)
        return;
    // Data still waiting in the socket is parsed first, which may finish the exchange.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_finished || !m_socket)
        return;
    // Without a length or chunking, the close is the body's end; with either, a complete body
    // would already have finished, so the body was cut short.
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
    // A remote close is handled as a disconnection, so a close-delimited answer still completes.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return onDisconnected();
    finish(m_socket->errorString());
}

void HttpExchange::finish(const QString &error)
{
    // Runs once: later calls, for example from socket signals during the abort, do nothing.
    if (m_finished)
        return;
    m_finished = true;
    // Set before abort() and finished(), so receivers see it; an empty error means success.
    m_error = error;
    abort();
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
    // Hands over the body received so far and empties it, so each byte is delivered once.
    return std::exchange(m_body, QByteArray());
}

} // namespace tv
