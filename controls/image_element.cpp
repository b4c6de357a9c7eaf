/*
 * Paints a fixed picture at its own size and lets mouse events pass to the widgets beneath.
 */
#include "controls/image_element.h"

#include <QPainter>

namespace tv::controls {

ImageElement::ImageElement(const QImage &picture, QWidget *parent)
    : QWidget(parent), m_picture(picture)
{
    // Keeps the overlay from taking the clicks meant for the control under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(picture.size());
}

void ImageElement::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

} // namespace tv::controls
