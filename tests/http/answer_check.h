#pragma once

#include <QByteArray>
#include <QString>

namespace tv::test {

// Reads answer with HttpAnswerReader whole and in small pieces, with the usual caps and with
// caps small enough to be reached, and as the answer to a HEAD request, then checks what the
// reader promises: the pieces give the same answer as the whole, a failure has a reason, the
// raw bytes held never exceed the caps, header names are clean, the body never exceeds the
// bytes given, its Content-Length or the cap, and an identity body is the bytes as sent.
// Returns what went wrong, or "" when nothing did.
QString checkAnswer(const QByteArray &answer);

} // namespace tv::test
