/*
 * Builds a row of checkable buttons, one for each speed in kNarrationSpeeds, joined in an
 * exclusive button group whose ids are the speeds' int values. A click reports speedChosen only
 * when it picks a speed other than m_speed. setSpeed moves the check without going through the
 * click path, so the program can show a stored speed without reporting it.
 */
#include "player/book/speed_chooser.h"

#include "player/book/hand_cursor.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tv::book {
namespace {

constexpr int kButtonHeight = 21;
constexpr int kNarrowWidth = 24;
constexpr int kWideWidth = 36;

constexpr auto kStyle = R"(
QToolButton {
    color: #5a3a14; background: #fffdf5; border: 1px solid #d9a55c; border-radius: 9px;
    padding: 0px; font-size: 12px;
}
QToolButton:hover { background: #fff1cf; }
QToolButton:checked { color: white; background: #f0a030; border-color: #c97a14; }
)";

} // namespace

SpeedChooser::SpeedChooser(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kStyle));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const QCursor hand = handCursor();
    for (const NarrationSpeed speed : kNarrationSpeeds) {
        auto *button = new QToolButton(this);
        button->setText(captionOf(speed));
        button->setCheckable(true);
        button->setChecked(speed == m_speed);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(hand);
        button->setToolTip(QStringLiteral("朗读速度"));
        // The Normal button is wider (36 against 24 pixels) so its longer caption fits.
        button->setFixedSize(speed == NarrationSpeed::Normal ? kWideWidth : kNarrowWidth,
                             kButtonHeight);
        m_buttons.addButton(button, int(speed));
        row->addWidget(button);
    }
    m_buttons.setExclusive(true);
    // idClicked comes only from a click, not from setChecked, so setSpeed never reaches this.
    // Clicking the button that is already down gives no signal.
    connect(&m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        const auto chosen = NarrationSpeed(id);
        if (chosen == m_speed)
            return;
        m_speed = chosen;
        emit speedChosen(chosen);
    });
    adjustSize();
}

void SpeedChooser::setSpeed(NarrationSpeed speed)
{
    m_speed = speed;
    if (QAbstractButton *button = m_buttons.button(int(speed)))
        button->setChecked(true);
}

} // namespace tv::book
