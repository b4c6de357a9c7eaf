/*
 * Converts posted form text to bytes in one pass: code-page conversion first, blank replacement
 * after.
 */
#include "player/session/post_bytes.h"

#include "platform/ansi.h"

namespace tv {

QByteArray textToPostBytes(const QString &text)
{
    if (text.isEmpty())
        return QByteArray(1, '\0');
    QByteArray bytes = ansi::fromUnicode(text);
    // Other form characters such as & and = pass unchanged.
    bytes.replace(' ', '+');
    return bytes;
}

} // namespace tv
