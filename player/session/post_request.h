#pragma once

#include <QString>

namespace tv {

// Sends one form-encoded POST and waits for the answer: its text for status 200, "" when no
// answer came after four sends or the status was another. Between sends pending window events
// run once.
QString postRequest(const QString &url, const QString &postData);

} // namespace tv
