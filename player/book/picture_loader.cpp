/*
 * Loads page pictures as RGB32 images fitted to the spread, and keeps the last small file's bytes
 * and its fitted picture.
 */
#include "player/book/picture_loader.h"

#include <QFile>

namespace tv::book {

namespace {

// Pictures are kept with their bytes up to this size; a larger file is decoded each time.
constexpr qint64 kKeptFileBytes = 16 * 1024 * 1024;

QImage toSpreadFormat(const QImage &picture)
{
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage fitted(const QImage &picture, QSize spread)
{
    if (picture.isNull() || !spread.isValid() || picture.size() == spread)
        return picture;
    return picture.scaled(spread, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QImage PictureLoader::load(const QString &path, QSize spread)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reading one byte past the limit shows whether a file is oversized: a 16,777,217-byte file
    // returns that many bytes and is decoded from path without being kept.
    QByteArray bytes = file.read(kKeptFileBytes + 1);
    if (bytes.size() > kKeptFileBytes)
        return fitted(toSpreadFormat(QImage(path)), spread);
    if (bytes != m_bytes || m_picture.isNull() || spread != m_spread) {
        m_picture = fitted(toSpreadFormat(QImage::fromData(bytes)), spread);
        // A failed decoding keeps no bytes, so the same file is decoded again on the next call.
        m_bytes = m_picture.isNull() ? QByteArray() : std::move(bytes);
        m_spread = spread;
    }
    return m_picture;
}

} // namespace tv::book
