#pragma once

#include <QObject>

namespace tv {

// Keeps right-button presses, context menus and the Menu key from every window of the
// program, the embedded browser included, while installed. Left clicks and the right-button
// release pass. Installed on the application for the catalog window's lifetime.
class InputFilter : public QObject
{
    Q_OBJECT
public:
    explicit InputFilter(QObject *parent = nullptr);
    ~InputFilter() override;

    void install();
    void uninstall();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_installed = false;
};

} // namespace tv
