#pragma once

#include "flash/ruffle_view.h"
#include "flash/shockwave_flash.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class QWebEnginePage;

namespace tv::test {

// The Ruffle files beside the programs under test (build/bin/ruffle).
QString ruffleFolder();

// Writes bytes to path; false on failure.
bool writeBytes(const QString &path, const QByteArray &bytes);

// The value of script run in page (invalid when it gave none within 5 seconds).
QVariant evaluate(QWebEnginePage &page, const QString &script);

// A shown window with one RuffleView and the Flash control of the moment, as the animation
// window holds them: each newControl() replaces the previous control.
class FlashHost
{
public:
    FlashHost();
    ~FlashHost();
    bool ready() const { return m_view->error().isEmpty(); }
    QString error() const { return m_view->error(); }
    flash::ShockwaveFlash &newControl();
    QWidget &window() { return m_window; }
    flash::RuffleView &view() { return *m_view; }

private:
    QWidget m_window;
    flash::RuffleView *m_view;
    std::unique_ptr<flash::ShockwaveFlash> m_control;
};

} // namespace tv::test
