/*
 * Parses one HTTP/1.1 answer from bytes fed in through append, in pieces of any size. parseHead
 * scans complete lines, skips blank lines and interim 1xx answers, and hands the final head to
 * takeHeaders, which keeps the headers and picks the framing: chunked, Content-Length, or read to
 * the end of the connection. parseBody then moves raw bytes into the body, capped by the announced
 * length or decoded by the chunk state machine in parseChunks. Every failure goes through fail,
 * which sets m_error, and parseHead and parseBody stop at once while it is set.
 */
#include "http/http_answer.h"

#include <algorithm>
#include <limits>

namespace tv {

namespace {

// Checked after leading zeros are stripped, so "0000000010" passes; ten hex digits fit easily in
// qint64.
constexpr qsizetype kMaxChunkDigits = 10;       // chunk sizes below 1 TiB; beyond is absurd
// Eighteen decimal digits stay below the qint64 maximum, so toLongLong cannot overflow; leading
// zeros count here.
constexpr qsizetype kMaxLengthDigits = 18;      // Content-Length values that fit in qint64
constexpr int kMaxInterimAnswers = 8;           // 1xx answers skipped before the final one

// False on empty text, so an empty Content-Length item or an empty chunk size is rejected.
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
    // Example: "5, 5" or two headers of "5" give 5; "5" and "6" give invalid; "5," gives an empty
    // item and so invalid.
    std::optional<qint64> length;
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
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

HttpAnswerReader::HttpAnswerReader(bool headRequest, const HttpAnswerLimits &limits)
    : m_headRequest(headRequest), m_limits(limits)
{
}

void HttpAnswerReader::append(const QByteArray &bytes)
{
    m_buffer += bytes;
}

bool HttpAnswerReader::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool HttpAnswerReader::parseHead()
{
    if (!m_error.isEmpty())
        return false;
    if (m_headersDone)
        return true;
    // Each pass reads one answer head; after an interim answer the loop reads the next head from
    // the trimmed buffer.
    for (;;) {
        // Lines are checked as they complete: neither a long line nor a long head waits for
        // its end.
        qsizetype scanned = 0;
        qsizetype headEnd = -1;
        bool firstLine = true;
        while (headEnd < 0) {
            const qsizetype eol = m_buffer.indexOf('\n', scanned);
            const qsizetype length = (eol < 0 ? m_buffer.size() : eol) - scanned;
            if (length > m_limits.maxLine)
                return fail(QStringLiteral("answer header line too long"));
            // Dropped bytes accumulate across interim answers too and are never reset, and the
            // size is checked before the line end arrives, so an unfinished head cannot grow past
            // maxHead.
            const qsizetype headBytes = m_droppedLineBytes + (eol < 0 ? m_buffer.size() : eol + 1);
            if (headBytes > m_limits.maxHead)
                return fail(QStringLiteral("answer head too large"));
            if (eol < 0)
                return false;
            // A blank line is empty or a lone "\r".
            const bool blank = length == 0 || (length == 1 && m_buffer.at(scanned) == '\r');
            scanned = eol + 1;
            if (blank && firstLine) {
                m_buffer.remove(0, scanned); // empty lines before an answer are skipped
                m_droppedLineBytes += scanned;
                scanned = 0;
            } else if (blank) {
                headEnd = scanned;
            }
            // firstLine stays true only while every line so far was blank, so the first blank
            // after the status line ends the head.
            firstLine = firstLine && blank;
        }
        // Example: "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" loses its last "\r\n" and splits into
        // "HTTP/1.1 200 OK\r", "A: b\r" and "", each line end trimmed later.
        const QList<QByteArray> lines = withoutLineEnd(m_buffer.left(headEnd)).split('\n');
        m_buffer.remove(0, headEnd);

        const QByteArray statusLine = withoutLineEnd(lines.first());
        // Splitting on single spaces and joining the rest back keeps a reason phrase with spaces
        // whole; the status must be exactly three digits.
        const QList<QByteArray> parts = statusLine.split(' ');
        if (parts.size() < 2 || !parts.first().startsWith("HTTP/")
            || !allOf(parts.at(1), isDigit) || parts.at(1).size() != 3)
            return fail(QStringLiteral("not an HTTP answer"));
        m_status = parts.at(1).toInt();
        m_reason = QString::fromLatin1(parts.mid(2).join(' '));
        // A 100 answer loops for the next head; 101, or a ninth interim answer, fails.
        if (m_status >= 200)
            return takeHeaders(lines);
        // An interim answer (100 Continue, 103 Early Hints): the final one follows. A switch
        // of protocols was never asked for.
        if (m_status == 101 || ++m_interimAnswers > kMaxInterimAnswers)
            return fail(QStringLiteral("unexpected interim answer %1").arg(m_status));
    }
}

bool HttpAnswerReader::takeHeaders(const QList<QByteArray> &lines)
{
    // Index 0 is the status line; lines with no colon, or one at the start, are dropped, and
    // repeated headers all stay in order.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutLineEnd(lines.at(i)).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Only the first Transfer-Encoding header is tested, by substring; a chunked answer ignores
    // Content-Length, which stays empty.
    m_chunked = header("Transfer-Encoding").toLower().contains("chunked");
    if (!m_chunked) {
        bool valid = true;
        m_contentLength = announcedLength(m_headers, &valid);
        if (!valid)
            return fail(QStringLiteral("invalid Content-Length"));
    }
    m_headersDone = true;
    return true;
}

bool HttpAnswerReader::bodyExpected() const
{
    return !m_headRequest && m_status != 204 && m_status != 304;
}

bool HttpAnswerReader::announcedBeyondCap() const
{
    // Only when a cap is set and a length announced; a chunked or unannounced body is caught by
    // takeBody as it grows.
    return m_limits.maxBody >= 0 && m_contentLength && *m_contentLength > m_limits.maxBody
        && bodyExpected();
}

qint64 HttpAnswerReader::bodyWanted() const
{
    if (m_chunked)
        return 0;
    // Without an announced length the body runs to the close, so the wanted count is unbounded.
    return m_contentLength ? *m_contentLength - m_bodyReceived
                           : std::numeric_limits<qint64>::max();
}

bool HttpAnswerReader::isComplete() const
{
    if (!m_headersDone || !m_error.isEmpty())
        return false;
    if (!bodyExpected())
        return true;
    // Trailer parsing sets m_chunkLeft to 0 only at the blank line ending the trailers.
    if (m_chunked)
        return m_trailers && m_chunkLeft == 0;
    // A body without Content-Length never completes here; it ends with the connection, and
    // errorAtClose then reports nothing.
    return m_contentLength && m_bodyReceived >= *m_contentLength;
}

QString HttpAnswerReader::errorAtClose() const
{
    if (!m_headersDone)
        return QStringLiteral("connection closed without an answer");
    if (!isComplete() && (m_chunked || m_contentLength))
        return QStringLiteral("connection closed before the end of the answer");
    return {};
}

bool HttpAnswerReader::takeBody(qint64 bytes)
{
    m_bodyReceived += bytes;
    // The count grows before the check, so the cap fails on the first block that crosses it.
    if (m_limits.maxBody >= 0 && m_bodyReceived > m_limits.maxBody)
        return fail(QStringLiteral("answer too large"));
    // When the whole buffer is body and nothing is pending, the buffer is moved rather than
    // copied.
    if (bytes == m_buffer.size() && m_body.isEmpty())
        m_body = std::exchange(m_buffer, QByteArray());
    else {
        m_body += QByteArrayView(m_buffer).first(bytes);
        m_buffer.remove(0, bytes);
    }
    return true;
}

QByteArray HttpAnswerReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

bool HttpAnswerReader::parseBody()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_headersDone || !bodyExpected())
        return true;
    if (m_chunked)
        return parseChunks();
    if (m_buffer.isEmpty())
        return true;
    // bodyWanted limits the take, so bytes past Content-Length stay in m_buffer.
    return takeBody(std::min<qint64>(bodyWanted(), m_buffer.size()));
}

bool HttpAnswerReader::parseChunks()
{
    for (;;) {
        // States run size line (m_chunkLeft -1), data, closing "\r\n", then the next size line; a
        // zero size enters trailers. Example: "5\r\nhello\r\n0\r\n\r\n" takes 5 bytes, drops the
        // "\r\n", reads size 0, then the blank trailer line sets m_chunkLeft to 0.
        if (m_trailers) {
            // Trailer lines up to an empty one; m_chunkLeft 0 marks the end.
            if (m_chunkLeft == 0)
                return true;
            const qsizetype eol = m_buffer.indexOf('\n');
            if ((eol < 0 ? m_buffer.size() : eol) > m_limits.maxLine)
                return fail(QStringLiteral("answer trailer line too long"));
            const qsizetype trailerBytes =
                m_droppedLineBytes + (eol < 0 ? m_buffer.size() : eol + 1);
            if (trailerBytes > m_limits.maxHead)
                return fail(QStringLiteral("answer trailers too large"));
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
            // The data must end in exactly "\r\n"; a bare "\n" fails.
            if (m_buffer.size() < 2)
                return true;
            if (!m_buffer.startsWith("\r\n"))
                return fail(QStringLiteral("malformed chunk: no line end after its data"));
            m_buffer.remove(0, 2);
            m_chunkEnd = false;
            m_chunkLeft = -1;
            continue;
        }
        if (m_chunkLeft < 0) {
            const qsizetype eol = m_buffer.indexOf('\n');
            if ((eol < 0 ? m_buffer.size() : eol) > m_limits.maxChunkLine)
                return fail(QStringLiteral("chunk size line too long"));
            if (eol < 0)
                return true;
            // Chunk extensions after ';' are ignored.
            QByteArray digits = withoutLineEnd(m_buffer.left(eol + 1)).split(';').first().trimmed();
            m_buffer.remove(0, eol + 1);
            if (!allOf(digits, isHexDigit))
                return fail(QStringLiteral("malformed chunk size"));
            // One zero is kept, so "000" still reads as the last chunk.
            while (digits.size() > 1 && digits.startsWith('0'))
                digits.remove(0, 1);
            if (digits.size() > kMaxChunkDigits)
                return fail(QStringLiteral("chunk size out of range"));
            m_chunkLeft = digits.toLongLong(nullptr, 16);
            if (m_chunkLeft == 0) {
                m_trailers = true;
                m_chunkLeft = -1;
            }
            continue;
        }
        const qint64 take = std::min<qint64>(m_chunkLeft, m_buffer.size());
        // m_chunkLeft is positive here, so zero means the buffer is empty and more bytes are
        // needed.
        if (take == 0)
            return true;
        if (!takeBody(take))
            return false;
        m_chunkLeft -= take;
        if (m_chunkLeft == 0)
            m_chunkEnd = true;
    }
}

// Returns the first match only; later repeats of the name are not seen.
QByteArray HttpAnswerReader::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace tv
