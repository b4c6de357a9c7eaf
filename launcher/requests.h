#pragma once

#include "http/http_exchange.h"

#include <QString>

// The launcher's two server request routines.
namespace tv::launcher {

// The size of a file on the download server as the server announces it: the text after
// "Content-Length:" (found in any case) up to the end of that header line, for example
// " 1234"; "0" when the address is blank, the request fails or the header is missing.
// Callers read it with number::leadingDigits. Only the answer's headers are read; the file
// itself is not transferred. The request ends after 25 s at the latest (5 s to resolve, 5 s
// to connect, 5 s to send, 10 s without a byte of the answer).
QString getFileSize(const QString &FileName);

// The size query with how it went: size as getFileSize gives it, and why no answer came
// (HttpFailure::None when the server answered, whatever its status, or when the address is
// blank and nothing was asked).
struct FileSizeAnswer
{
    QString size;
    HttpFailure failure = HttpFailure::None;
};
FileSizeAnswer askFileSize(const QString &FileName);

// A form-encoded POST of msg to url; the answer text. A failed request or a status other
// than 200 is sent again, at most four sends in all, with pending events run between them;
// then "0". Each send has the time-outs of getFileSize, and an answer over 8 MiB fails.
QString SendTo(const QString &url, const QString &msg);

} // namespace tv::launcher
