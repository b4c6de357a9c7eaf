#pragma once

#include "tests/support/raw_http.h"

#include <QByteArray>
#include <QString>

// Sending requests to the reference servers the way a Qt client sees them (sendRaw in
// tests/support sends them byte for byte).
namespace tv::test {

// Through QNetworkAccessManager, redirects not followed. transferTimeoutMs 0 means none.
HttpAnswer send(const QByteArray &method, const QString &url, const QByteArray &body = {},
                int transferTimeoutMs = 0);

} // namespace tv::test
