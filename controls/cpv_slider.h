#pragma once

#include "controls/system_colors.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

namespace tv {
class PropertyBag;
}

namespace tv::controls {

class frmValueTip;

// A picture-thumb slider: an engraved rail (or a rail picture) with a thumb picture the
// user drags. The thumb snaps to whole values between Min and Max; while it is dragged a
// tip window beside the thumb shows the value. Positions are in the control's pixels.
class cpvSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ enabledProperty WRITE setEnabledProperty)
    Q_PROPERTY(quint32 BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(int Min READ min WRITE setMin)
    Q_PROPERTY(int Max READ max WRITE setMax)
    Q_PROPERTY(int Value READ value WRITE setValue)
    Q_PROPERTY(int Orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(int RailStyle READ railStyle WRITE setRailStyle)
    Q_PROPERTY(QImage SliderIcon READ sliderIcon WRITE setSliderIcon)
    Q_PROPERTY(QImage RailPicture READ railPicture WRITE setRailPicture)
    Q_PROPERTY(bool ShowValueTip READ showValueTip WRITE setShowValueTip)

public:
    // The error number a rejected property value is reported with.
    static constexpr int kInvalidPropertyValue = 380;
    static constexpr int kHorizontal = 0;
    static constexpr int kVertical = 1;
    // RailStyle 99 draws RailPicture instead of an edge.
    static constexpr int kRailPictureStyle = 99;

    explicit cpvSlider(QWidget *parent = nullptr);

    // The control's own Enabled property: while False presses are ignored. It does not
    // disable the widget (a release still raises Click).
    bool enabledProperty() const { return m_enabled; }
    void setEnabledProperty(bool enabled) { m_enabled = enabled; }
    OleColor backColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    int min() const { return m_min; }
    // Rejected with InvalidPropertyValue unless below Max; otherwise Value := the new Min.
    void setMin(int min);
    int max() const { return m_max; }
    // Rejected with InvalidPropertyValue unless above Min.
    void setMax(int max);
    int value() const { return m_value; }
    void setValue(int value);
    int orientation() const { return m_orientation; }
    void setOrientation(int orientation);
    int railStyle() const { return m_railStyle; }
    void setRailStyle(int style);
    QImage sliderIcon() const { return m_sliderIcon; }
    void setSliderIcon(const QImage &icon);
    QImage railPicture() const { return m_railPicture; }
    void setRailPicture(const QImage &picture);
    bool showValueTip() const { return m_showValueTip; }
    void setShowValueTip(bool show) { m_showValueTip = show; }

    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

    QPointF thumbPosition() const { return m_thumb; }
    QRect railRect() const { return m_rail; }
    bool isDragging() const { return m_dragging; }
    // The value tip window; it exists for the control's lifetime and is hidden between drags.
    frmValueTip *valueTip() const { return m_tip; }

signals:
    void ValueChanged();
    void ArrivedLast();
    void ArrivedFirst();
    void MouseDown(int Shift);
    void MouseUp(int Shift);
    void Click();
    // A setter rejected a value (Number is kInvalidPropertyValue); the old values stay.
    void InvalidPropertyValue(int Number, const QString &Property);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool horizontal() const { return m_orientation == kHorizontal; }
    QSize thumbSize() const { return m_sliderIcon.size(); }
    bool railPictureInUse() const;
    void placeThumbAlongRail();
    void layoutControl();
    void repaintControl();
    void dragTo(QPointF pointer);

    bool m_enabled = true;
    OleColor m_backColor;
    int m_min = 0;
    int m_max = 10;
    int m_value = 0;
    int m_range = 10;
    int m_lastValue = 0;
    int m_orientation = kVertical;
    int m_railStyle = 0;
    QImage m_sliderIcon;
    QImage m_railPicture;
    bool m_showValueTip = true;

    bool m_dragging = false;
    QPointF m_grab;  // pointer offset from the thumb's top-left corner while dragging
    QPointF m_thumb; // thumb's top-left corner
    QRect m_rail;
    frmValueTip *m_tip;
};

} // namespace tv::controls
