/*
 * Shows the book area's off-screen surface. The surface starts as a copy of the book-frame
 * picture, and other code draws spreads and turn frames into it. Each paint copies only the
 * damaged rectangle. Opaque painting is safe because the surface covers the whole fixed-size
 * widget.
 */
#include "player/book/book_area.h"

#include "art/artwork.h"

#include <QPaintEvent>
#include <QPainter>

namespace tv::book {

BookArea::BookArea(QWidget *parent)
    : QWidget(parent),
      m_background(art::render(QStringLiteral("book_frame"), kFrameSize, Qt::black)),
      m_surface(m_background)
{
    setFixedSize(kFrameSize);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BookArea::setScale(const BookScale &scale)
{
    // An unchanged scale returns early, which keeps the surface's current drawing rather than
    // wiping it back to the bare frame.
    if (scale == m_scale)
        return;
    m_scale = scale;
    const QSize size = scale.size(kFrameSize);
    m_background = art::render(QStringLiteral("book_frame"), size, Qt::black);
    m_surface = m_background;
    setFixedSize(size);
    update();
}

void BookArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Source and target rectangles are the same because the surface has exactly the widget's size,
    // at every scale.
    painter.drawImage(event->rect(), m_surface, event->rect());
}

void BookArea::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved();
    QWidget::mouseMoveEvent(event);
}

} // namespace tv::book
