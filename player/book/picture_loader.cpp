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

QImage PictureLoader::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(kKeptFileBytes + 1);
    if (bytes.size() > kKeptFileBytes)
        return toSpreadFormat(QImage(path));
    if (bytes != m_bytes || m_picture.isNull()) {
        m_picture = toSpreadFormat(QImage::fromData(bytes));
        m_bytes = m_picture.isNull() ? QByteArray() : std::move(bytes);
    }
    return m_picture;
}

} // namespace tv::book
