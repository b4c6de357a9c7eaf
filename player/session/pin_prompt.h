#pragma once

#include <QDialog>

class QLineEdit;

namespace tv {

// The parent gate's question: the parent PIN, digits only and masked, over the window it
// guards and above every other window. Accepting it hands the PIN on; it decides nothing.
class PinPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit PinPrompt(QWidget *window);

    QLineEdit *pinField() const { return m_pin; }

signals:
    // The PIN typed, when the prompt was accepted.
    void entered(const QString &pin);

private:
    QLineEdit *m_pin;
};

} // namespace tv
