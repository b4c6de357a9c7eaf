#pragma once

#include <QImage>
#include <QWidget>

namespace tv::book {

// The book area: the book-frame picture, with every page spread and every frame of a page
// turn drawn into an off-screen image of it that the widget shows.
class BookArea : public QWidget
{
    Q_OBJECT
public:
    // The frame picture's size; the widget takes it.
    static constexpr QSize kFrameSize{975, 848};

    explicit BookArea(QWidget *parent);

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
    const QImage m_background;
    QImage m_surface;
};

} // namespace tv::book
