#include "tests/http/answer_check.h"

#include "http/http_answer.h"

#include <algorithm>

namespace tv::test {

namespace {

// What a reader made of an answer once the connection closed.
struct Outcome
{
    QString error; // the reader's failure, or the one the close made
    HttpAnswerReader reader;
    QByteArray body;
    QString overBuffered; // set when the reader held more raw bytes than its caps allow
};

// Caps small enough for the fuzzer's inputs to reach every one of them.
HttpAnswerLimits smallLimits(qint64 maxBody)
{
    return {.maxHead = 512, .maxLine = 128, .maxChunkLine = 32, .maxBody = maxBody};
}

// Raw bytes a reader may hold after a read without failure: a head not yet complete, a line
// of a chunked body, nothing of a body taken as it comes.
bool withinCaps(const HttpAnswerReader &reader)
{
    const HttpAnswerLimits &limits = reader.limits();
    if (!reader.error().isEmpty() || reader.isComplete())
        return true;
    if (!reader.headersDone())
        return reader.buffered() <= limits.maxHead;
    if (reader.chunked())
        return reader.buffered() <= std::max({limits.maxLine, limits.maxChunkLine, qsizetype(2)});
    return reader.buffered() == 0;
}

// Feeds answer in pieces of at most piece bytes (0: whole), reading after each as the
// exchange does, then closes the connection.
Outcome read(const QByteArray &answer, qsizetype piece, bool headRequest,
             const HttpAnswerLimits &limits = {})
{
    Outcome outcome{{}, HttpAnswerReader(headRequest, limits), {}, {}};
    HttpAnswerReader &reader = outcome.reader;
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(answer.size(), 1);
    for (qsizetype at = 0; at < answer.size() && !reader.isComplete(); at += step) {
        reader.append(answer.mid(at, step));
        const bool headRead = reader.headersDone() || reader.parseHead();
        if (headRead && reader.parseBody())
            outcome.body += reader.takeBody();
        if (outcome.overBuffered.isEmpty() && !withinCaps(reader))
            outcome.overBuffered = QStringLiteral("%1 raw bytes held").arg(reader.buffered());
        if (!reader.error().isEmpty())
            break;
    }
    outcome.error = reader.error().isEmpty() && !reader.isComplete() ? reader.errorAtClose()
                                                                       : reader.error();
    return outcome;
}

QString checkHeaders(const HttpAnswerReader &reader)
{
    if (reader.status() < 200 || reader.status() > 999)
        return QStringLiteral("status %1 taken as final").arg(reader.status());
    if (reader.reasonPhrase().contains(u'\n'))
        return QStringLiteral("line end in the reason phrase");
    for (const auto &[name, value] : reader.headers()) {
        if (name.isEmpty() || name.contains(':') || name.contains('\n') || name != name.trimmed())
            return QStringLiteral("header name \"%1\"").arg(QString::fromLatin1(name));
        if (value.contains('\n') || value != value.trimmed())
            return QStringLiteral("header value \"%1\"").arg(QString::fromLatin1(value));
    }
    return {};
}

QString checkBody(const Outcome &outcome, const QByteArray &answer)
{
    const HttpAnswerReader &reader = outcome.reader;
    const qint64 maxBody = reader.limits().maxBody;
    // After a failure the bytes that broke a cap are counted, not taken.
    if (reader.error().isEmpty() && outcome.body.size() != reader.bodyReceived())
        return QStringLiteral("%1 body bytes taken, %2 counted")
            .arg(outcome.body.size()).arg(reader.bodyReceived());
    if (outcome.body.size() > answer.size())
        return QStringLiteral("a body longer than the answer");
    if (maxBody >= 0 && outcome.body.size() > maxBody)
        return QStringLiteral("a body beyond the cap");
    const std::optional<qint64> length = reader.contentLength();
    if (length && outcome.body.size() > *length)
        return QStringLiteral("a body beyond its Content-Length");
    if (reader.isComplete() && length && !reader.chunked() && reader.bodyExpected()
        && outcome.body.size() != *length)
        return QStringLiteral("complete, but not at its Content-Length");
    if (!reader.chunked() && !answer.contains(outcome.body))
        return QStringLiteral("an identity body that is not the bytes sent");
    return {};
}

bool sameAnswer(const Outcome &a, const Outcome &b)
{
    if (a.error.isEmpty() != b.error.isEmpty())
        return false;
    if (!a.error.isEmpty())
        return true; // both failed; the reason may name the first limit each run reached
    const HttpAnswerReader &x = a.reader;
    const HttpAnswerReader &y = b.reader;
    return x.status() == y.status() && x.reasonPhrase() == y.reasonPhrase()
        && x.headers() == y.headers() && x.contentLength() == y.contentLength()
        && x.chunked() == y.chunked() && x.isComplete() == y.isComplete() && a.body == b.body;
}

} // namespace

QString checkAnswer(const QByteArray &answer)
{
    // Pieces from 1 to 16 bytes, chosen by the answer itself so the fuzzer steers them.
    const qsizetype piece = answer.isEmpty() ? 1 : 1 + quint8(answer.back()) % 16;
    const qint64 cap = answer.size() / 3;
    const Outcome whole = read(answer, 0, false);
    const Outcome pieces = read(answer, piece, false);
    const Outcome smallWhole = read(answer, 0, false, smallLimits(cap));
    const Outcome smallPieces = read(answer, piece, false, smallLimits(cap));
    const Outcome head = read(answer, 0, true);

    for (const auto &[a, b] : {std::pair{&whole, &pieces}, {&smallWhole, &smallPieces}}) {
        if (!sameAnswer(*a, *b))
            return QStringLiteral("whole: \"%1\", in pieces of %2: \"%3\"")
                .arg(a->error).arg(piece).arg(b->error);
    }
    for (const Outcome *outcome : {&whole, &pieces, &smallWhole, &smallPieces, &head}) {
        if (!outcome->overBuffered.isEmpty())
            return outcome->overBuffered;
        if (!outcome->reader.headersDone())
            continue;
        if (const QString problem = checkHeaders(outcome->reader); !problem.isEmpty())
            return problem;
        if (const QString problem = checkBody(*outcome, answer); !problem.isEmpty())
            return problem;
    }
    if (head.reader.headersDone() && (!head.reader.isComplete() || !head.body.isEmpty()))
        return QStringLiteral("an answer to HEAD with a body");
    return {};
}

} // namespace tv::test
