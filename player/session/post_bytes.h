#pragma once

#include <QByteArray>
#include <QString>

namespace tv {

// The bytes a posted form text becomes: one byte per character in the ANSI code page, every
// blank written as "+". An empty text gives a single 0 byte.
QByteArray textToPostBytes(const QString &text);

} // namespace tv
