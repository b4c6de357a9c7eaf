/*
 * Builds the pointing-hand cursor by drawing its SVG artwork onto a transparent 32-pixel square;
 * if the artwork cannot be read, the platform's own pointing-hand cursor is used instead.
 */
#include "player/book/hand_cursor.h"

#include "art/artwork.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace tv::book {

QCursor handCursor()
{
    constexpr int kSize = 32;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent, so only the drawn hand shows.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(art::path(QStringLiteral("hand_cursor")));
    if (!renderer.isValid())
        return QCursor(Qt::PointingHandCursor);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, kSize, kSize));
    painter.end();
    // The hot spot is the tip of the pointing finger.
    return QCursor(QPixmap::fromImage(image), 11, 1);
}

} // namespace tv::book
