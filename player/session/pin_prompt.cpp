/*
 * Builds the PIN dialog: a modal, always-on-top dialog with a masked digit field and OK and Cancel
 * buttons. It deletes itself when closed, and on acceptance it emits entered with the field's
 * text.
 */
#include "player/session/pin_prompt.h"

#include "signing/password_hash.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tv {

PinPrompt::PinPrompt(QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_pin(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("家长验证"));
    setObjectName(QStringLiteral("PinPrompt"));
    setWindowModality(Qt::ApplicationModal);
    // Each prompt is made anew and is gone after closing, so a later question never sees an
    // earlier PIN.
    setAttribute(Qt::WA_DeleteOnClose);

    m_pin->setEchoMode(QLineEdit::Password);
    // The length cap and the validator both hold the field to kParentPinMaxDigits digits. The
    // validator accepts an empty text too, so OK with nothing typed hands on an empty PIN.
    m_pin->setMaxLength(kParentPinMaxDigits);
    // Asks on-screen keyboards for digits only, with no prediction and no remembering.
    m_pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_pin->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kParentPinMaxDigits)), m_pin));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tied to accepted rather than to the button box, so every acceptance hands the PIN on; a
    // rejection emits nothing.
    connect(this, &QDialog::accepted, this, [this] { emit entered(m_pin->text()); });

    auto *layout = new QVBoxLayout(this);
    // As large as its contents, no larger: nothing to resize or maximise.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel(QStringLiteral("请输入家长密码："), this));
    layout->addWidget(m_pin);
    layout->addWidget(buttons);
    m_pin->setFocus();
}

} // namespace tv
