#pragma once

#include <QLabel>

namespace tv::controls {

// A picture that acts as a control: it shows artwork stretched to its size, reports clicks
// and pointer moves, and may carry a tooltip.
class ImageControl : public QLabel
{
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);

    // Shows the picture art/<name>.svg rendered at the control's size; "" shows nothing.
    void setArtwork(const QString &name);

signals:
    void clicked();
    void mouseMoved();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    QString m_artwork;
};

} // namespace tv::controls
