/*
 * Sends a form POST with up to four attempts, each on a fresh HttpRequest with the server
 * time-outs. The first send that gets any answer ends the loop, whatever its status.
 */
#include "player/session/post_request.h"

#include "http/http.h"
#include "platform/wait.h"

namespace tv {

namespace {
constexpr int kMaxSends = 4;
} // namespace

QString postRequest(const QString &url, const QString &postData, HttpFailure *failure)
{
    HttpFailure last = HttpFailure::None;
    for (int attempt = 1; attempt <= kMaxSends; ++attempt) {
        HttpRequest request;
        request.setTimeouts(kServerTimeouts);
        request.open("POST", url);
        request.setRequestHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
        // A non-200 answer still counts as an answer: it returns "" with failure None and is not
        // sent again.
        if (request.send(postData.toUtf8())) {
            if (failure)
                *failure = HttpFailure::None;
            return request.status() == 200 ? request.responseText() : QString();
        }
        last = request.failure();
        if (last == HttpFailure::Tls)
            break; // the same certificate is refused again
        // Pending window events run here; there is no other delay between attempts.
        wait::doEvents();
    }
    if (failure)
        *failure = last;
    return {};
}

} // namespace tv
