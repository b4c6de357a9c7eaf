#include "player/session/navigate_post.h"

#include "browser/browser.h"
#include "player/session/post_bytes.h"

namespace tv {

void navigatePost(WebBrowser &browser, const QString &url, const QString &postData)
{
    // The header line ends with a line feed and a carriage return, in that order.
    browser.navigate(url, textToPostBytes(postData),
                     QStringLiteral("Content-Type: application/x-www-form-urlencoded\n\r"));
}

} // namespace tv
