#pragma once

#include "controls/line_gs.h"
#include "controls/system_colors.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>

namespace tv {
class PropertyBag;
}

namespace tv::controls {

class ImageElement;

// An on/off switch drawn from pictures: a pill-shaped track with a round knob at the left
// end when on and at the right end when off, optionally followed by a caption inside an
// extended track. The window is clipped to a rounded rectangle. A left click flips the
// switch and raises Click.
class mm_checkbox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(bool Small READ isSmall WRITE setSmall)
    Q_PROPERTY(int RoundedValue READ roundedValue WRITE setRoundedValue)
    Q_PROPERTY(quint32 Activecolor READ activecolor WRITE setActivecolor)
    Q_PROPERTY(quint32 desActivecolor READ desActivecolor WRITE setDesActivecolor)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(quint32 CaptionColor READ captionColor WRITE setCaptionColor)

public:
    explicit mm_checkbox(QWidget *parent = nullptr);

    // Enabled is QWidget's own flag (a disabled switch gets no mouse input); Font is
    // QWidget's font. Both repaint the switch when they change.
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    bool isSmall() const { return m_small; }
    // Repaints, then sets RoundedValue to 9 (small) or 26.
    void setSmall(bool small);
    int roundedValue() const { return m_roundedValue; }
    // Re-sizes and re-shapes only.
    void setRoundedValue(int value);
    OleColor activecolor() const { return m_activecolor; }
    void setActivecolor(OleColor color);
    OleColor desActivecolor() const { return m_desActivecolor; }
    void setDesActivecolor(OleColor color);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    OleColor captionColor() const { return m_captionColor; }
    void setCaptionColor(OleColor color);

    // Stored properties, applied through the setters in their fixed order.
    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    // The size the switch gives itself: its track plus one pixel, widened for a caption.
    QSize sizeHint() const override;

    // The switch's persistent drawing (track, caption and knob), without the disabled look.
    const QImage &surface() const { return m_surface; }

signals:
    void Click();
    void MouseDown(int Button, int Shift, int X, int Y);
    void MouseUp(int Button, int Shift, int X, int Y);
    void MouseMove(int Button, int Shift, int X, int Y);
    void MouseEnters(int X, int Y);
    void MouseLeaves(int X, int Y);
    // A property changed and should be stored again.
    void PropertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void InitProperties();
    void changed(const QString &name);
    void refreshLook();
    void applySizeAndShape();
    void clearSurface();
    void buildExtendedTrack();
    void drawKnob();
    void onPlatformClick();
    const QImage &track() const { return m_small ? m_picsmall : m_picbig; }
    QString ansiCaption() const;

    bool m_checked = false;
    bool m_small = false;
    int m_roundedValue = 27;
    OleColor m_activecolor = 0x8000;
    OleColor m_desActivecolor = 0x808080;
    QString m_caption;
    OleColor m_captionColor = 0;

    const QImage m_picbig;
    const QImage m_picsmall;
    const QImage m_picarc;
    const QImage m_picarcsmall;
    // Disabled looks, indexed by small * 4 + checked * 2 + with caption.
    std::array<ImageElement *, 8> m_disabledLooks{};

    QImage m_surface;
    QImage m_background; // the surface's background picture, or null
    LineGS m_lines;
    bool m_inside = false;
    Qt::MouseButton m_lastButton = Qt::NoButton;
};

} // namespace tv::controls
