#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The book window's picture loading: page and cover pictures as 32-bit images, ready for the
// stretch copies of the spread.
namespace tv::book {

// A picture for a spread of size spread: as it is when spread is not valid or the picture has
// that size already (the stretch copies then take its nearest pixels), else scaled to it once
// with smooth filtering.
QImage fitted(const QImage &picture, QSize spread);

// Loads picture files, keeping the one loaded last with its bytes. A turn loads the page it
// leaves and then the page it reaches, and the next turn leaves that page again: decoded
// afresh into the same scratch file, the same bytes give the same picture without a second
// decoding.
class PictureLoader
{
public:
    // The picture in the file at path, fitted to spread (see fitted()); null when it cannot be
    // read or decoded. The picture kept is kept fitted: a page left and reached again is scaled
    // once.
    QImage load(const QString &path, QSize spread = {});

private:
    QByteArray m_bytes;
    QImage m_picture;
    QSize m_spread;
};

} // namespace tv::book
