#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tv {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The caps of an answer's parts.
struct HttpAnswerLimits
{
    qsizetype maxHead = 64 * 1024; // status line and headers, and the trailers
    qsizetype maxLine = 8 * 1024;  // one header or trailer line
    qsizetype maxChunkLine = 1024; // a chunk's size line with its extensions
    qint64 maxBody = -1;           // body bytes at most; -1: no cap
};

// Reads one HTTP/1.1 answer out of the bytes of its connection as they arrive, in pieces of
// any size: the status line and headers (interim 1xx answers skipped), then a body framed by
// Content-Length, by chunks or by the end of the connection. Knows nothing of sockets or
// time; HttpExchange feeds it. Every piece of the head has a cap, and so has the body when a
// cap is given. After a failure (error() not empty) it reads nothing more.
class HttpAnswerReader
{
public:
    // headRequest: the answer to a HEAD request, which has no body.
    explicit HttpAnswerReader(bool headRequest = false, const HttpAnswerLimits &limits = {});

    const HttpAnswerLimits &limits() const { return m_limits; }

    // Appends bytes received; parseHead and parseBody read them.
    void append(const QByteArray &bytes);
    // Raw bytes appended and not yet read.
    qsizetype buffered() const { return m_buffer.size(); }

    // Reads the head once all of it is in. True when the final answer's status line and
    // headers are read; false while more bytes are needed or after a failure.
    bool parseHead();
    // Moves buffered body bytes into the body (chunked: decoded). False after a failure.
    bool parseBody();

    bool headersDone() const { return m_headersDone; }
    int status() const { return m_status; }
    QString reasonPhrase() const { return m_reason; }
    HttpHeaders headers() const { return m_headers; }
    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    std::optional<qint64> contentLength() const { return m_contentLength; }
    bool chunked() const { return m_chunked; }
    // Whether the answer has a body at all (not for HEAD, 204 or 304).
    bool bodyExpected() const;
    // A body announced beyond the cap.
    bool announcedBeyondCap() const;
    // Body bytes a Content-Length or read-to-close body still takes; 0 for a chunked one.
    qint64 bodyWanted() const;
    // Body bytes read so far, and those not yet taken.
    qint64 bodyReceived() const { return m_bodyReceived; }
    qint64 bodyAvailable() const { return m_body.size(); }
    // Hands the body bytes read so far over (moved out, not copied).
    QByteArray takeBody();

    // The answer is complete: its length was reached or its last chunk and trailers read.
    bool isComplete() const;
    QString error() const { return m_error; }
    // The failure the end of the connection makes of an answer not complete; "" when the
    // answer ends with the connection.
    QString errorAtClose() const;

private:
    bool takeHeaders(const QList<QByteArray> &lines);
    bool parseChunks();
    bool takeBody(qint64 bytes); // moves bytes from the raw buffer into the body
    bool fail(const QString &error);

    bool m_headRequest = false;
    HttpAnswerLimits m_limits;
    QByteArray m_buffer; // raw bytes not yet parsed
    QByteArray m_body;   // decoded body bytes not yet taken
    bool m_headersDone = false;
    int m_interimAnswers = 0;
    // Empty lines before an answer and trailer lines, read and dropped: they count against
    // the head's size limit, so that no endless run of them holds the answer.
    qsizetype m_droppedLineBytes = 0;
    int m_status = 0;
    QString m_reason;
    HttpHeaders m_headers;
    std::optional<qint64> m_contentLength;
    qint64 m_bodyReceived = 0;
    bool m_chunked = false;
    qint64 m_chunkLeft = -1; // bytes left in the current chunk; -1 before its size line
    bool m_chunkEnd = false; // the line end after a chunk's data is due
    bool m_trailers = false;
    QString m_error;
};

} // namespace tv
