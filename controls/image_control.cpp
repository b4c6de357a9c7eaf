#include "controls/image_control.h"

#include "art/artwork.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace tv::controls {

ImageControl::ImageControl(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageControl::setArtwork(const QString &name)
{
    m_artwork = name;
    render();
}

void ImageControl::render()
{
    if (m_artwork.isEmpty() || size().isEmpty()) {
        clear();
        return;
    }
    // Rendered with its transparency, so rounded buttons sit on the picture behind them.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(art::path(m_artwork));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    painter.end();
    setPixmap(QPixmap::fromImage(image));
}

void ImageControl::mouseMoveEvent(QMouseEvent *event)
{
    // Taken here: the window behind reacts to moves over itself only.
    event->accept();
    emit mouseMoved();
}

void ImageControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ImageControl::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    render();
}

} // namespace tv::controls
