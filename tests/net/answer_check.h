#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Reads answer with HttpAnswerReader whole and in small pieces, with and without a body cap
// and as the answer to a HEAD request, then checks what the reader promises: the pieces give
// the same answer as the whole, a failure has a reason, header names are clean, the body
// never exceeds the bytes given, its Content-Length or the cap, and an identity body is the
// bytes as sent. Returns what went wrong, or "" when nothing did.
QString checkAnswer(const QByteArray &answer);

} // namespace tv::test
