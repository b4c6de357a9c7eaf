#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The book window's picture loading: page and cover pictures as 32-bit images, ready for the
// stretch copies of the spread.
namespace tv::book {

// Loads picture files, keeping the one loaded last with its bytes. A turn loads the page it
// leaves and then the page it reaches, and the next turn leaves that page again: decoded
// afresh into the same scratch file, the same bytes give the same picture without a second
// decoding.
class PictureLoader
{
public:
    // The picture in the file at path; null when it cannot be read or decoded.
    QImage load(const QString &path);

private:
    QByteArray m_bytes;
    QImage m_picture;
};

} // namespace tv::book
