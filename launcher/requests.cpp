/*
 * Sends the launcher's two kinds of server request through HttpRequest, each with the
 * kServerTimeouts limits. askFileSize asks for the response headers only and cuts the
 * Content-Length value out of the raw header text, along with the request's failure reason.
 * getFileSize keeps just that text. SendTo posts a form body and retries up to kMaxSends times
 * until a send completes with status 200.
 */
#include "launcher/requests.h"

#include "http/http.h"
#include "platform/wait.h"

namespace tv::launcher {

namespace {

constexpr int kMaxSends = 4;
constexpr QStringView kLengthHeader = u"content-length:";

} // namespace

QString getFileSize(const QString &FileName)
{
    return askFileSize(FileName).size;
}

FileSizeAnswer askFileSize(const QString &FileName)
{
    if (FileName.trimmed().isEmpty())
        return {QStringLiteral("0")};
    HttpRequest request;
    request.open("GET", FileName);
    request.setHeadersOnly(true);
    request.setTimeouts(kServerTimeouts);
    request.send();
    const QString headers = request.allResponseHeaders();

    // The search runs on a lowercased copy so that any spelling of the header name matches; the
    // value is then cut from the original text at the same position.
    const qsizetype found = headers.toLower().indexOf(kLengthHeader);
    if (found < 0)
        return {QStringLiteral("0"), request.failure()};
    const qsizetype start = found + kLengthHeader.size();
    // For the headers "Content-Length: 1234\r\n", start points just past the colon, so the slice
    // is " 1234". When the header has no line end after it, the rest of the text is taken.
    const qsizetype end = headers.indexOf(QStringLiteral("\r\n"), start + 1);
    return {end < 0 ? headers.mid(start) : headers.mid(start, end - start), request.failure()};
}

QString SendTo(const QString &url, const QString &msg)
{
    for (int send = 0; send < kMaxSends; ++send) {
        HttpRequest request;
        request.open("POST", url);
        request.setRequestHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
        request.setTimeouts(kServerTimeouts);
        if (request.send(msg.toUtf8()) && request.status() == 200)
            return request.responseText();
        wait::doEvents();
    }
    return QStringLiteral("0");
}

} // namespace tv::launcher
