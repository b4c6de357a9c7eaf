#pragma once

#include "http/http_exchange.h"

#include <QString>

namespace tv {

// Sends one form-encoded POST and waits for the answer: its text for status 200, "" when no
// answer came after four sends or the status was another. Between sends pending window events
// run once. A refused secure connection is not tried again. failure, when given, receives why no
// answer came (HttpFailure::None when one came).
QString postRequest(const QString &url, const QString &postData,
                    HttpFailure *failure = nullptr);

} // namespace tv
