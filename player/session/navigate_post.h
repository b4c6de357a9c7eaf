#pragma once

#include <QString>

namespace tv {

class WebBrowser;

// Starts the browser's navigation to url as a POST of the form text postData and returns at
// once; the page arrives through the browser's own events.
void navigatePost(WebBrowser &browser, const QString &url, const QString &postData);

} // namespace tv
