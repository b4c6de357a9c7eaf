#include "player/session/post_request.h"

#include "platform/http.h"
#include "platform/wait.h"

namespace tv {

namespace {
constexpr int kMaxSends = 4;
} // namespace

QString postRequest(const QString &url, const QString &postData)
{
    for (int attempt = 1; attempt <= kMaxSends; ++attempt) {
        HttpRequest request;
        request.setTimeouts(kServerTimeouts);
        request.open("POST", url);
        request.setRequestHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
        if (request.send(postData.toUtf8()))
            return request.status() == 200 ? request.responseText() : QString();
        wait::doEvents();
    }
    return {};
}

} // namespace tv
