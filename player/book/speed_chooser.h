#pragma once

#include "player/book/narration_speed.h"

#include <QButtonGroup>
#include <QWidget>

namespace tv::book {

// The toolbar's narration speed: three small buttons side by side ("慢", "正常", "快"), one of
// them down, in the colours of the auto-play switch beside it.
class SpeedChooser : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedChooser(QWidget *parent);

    NarrationSpeed speed() const { return m_speed; }
    // Shows speed as chosen, without reporting it.
    void setSpeed(NarrationSpeed speed);

signals:
    // A person chose another speed.
    void speedChosen(NarrationSpeed speed);

private:
    QButtonGroup m_buttons;
    NarrationSpeed m_speed = NarrationSpeed::Normal;
};

} // namespace tv::book
