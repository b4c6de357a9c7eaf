#pragma once

#include "player/book/book_scale.h"

#include <QImage>
#include <QWidget>

namespace tv::book {

// The book area: the book-frame picture, with every page spread and every frame of a page
// turn drawn into an off-screen image of it that the widget shows.
class BookArea : public QWidget
{
    Q_OBJECT
public:
    // The frame picture's size as made; the widget takes it, times its scale.
    static constexpr QSize kFrameSize{975, 848};

    explicit BookArea(QWidget *parent);

    // Draws the frame picture s times its size (rendered anew from its drawing, so it stays
    // sharp) and takes that size; the surface shows the bare frame until the next drawing.
    void setScale(const BookScale &scale);
    const BookScale &scale() const { return m_scale; }

    // The off-screen image that frames are drawn into.
    QImage &surface() { return m_surface; }
    const QImage &surface() const { return m_surface; }
    // The frame picture that clearing restores.
    const QImage &background() const { return m_background; }

signals:
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    BookScale m_scale;
    QImage m_background;
    QImage m_surface;
};

} // namespace tv::book
