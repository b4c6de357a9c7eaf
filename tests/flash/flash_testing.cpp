/*
 * Helpers for the Flash tests: find Ruffle beside the test binaries, write files through
 * QSaveFile, run page script and wait for its value, and host one RuffleView whose single Flash
 * control each newControl() replaces.
 */
#include "tests/flash/flash_testing.h"

#include "flash/ruffle_folder.h"
#include "tests/support/support.h"

#include <QSaveFile>
#include <QTest>
#include <QWebEnginePage>

#include <optional>

namespace tv::test {

QString ruffleFolder()
{
    return flash::findRuffle(binDir(), {}).path;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    // A callback that comes after the five-second wait still writes into live memory, because the
    // lambda shares ownership of the result.
    page.runJavaScript(script, [result](const QVariant &value) { *result = value; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, 5000);
    return result->value_or(QVariant());
}

FlashHost::FlashHost() : m_view(new flash::RuffleView(ruffleFolder(), &m_window))
{
    m_window.resize(640, 480);
    m_window.show();
}

FlashHost::~FlashHost()
{
    m_control.reset();
}

flash::ShockwaveFlash &FlashHost::newControl()
{
    // The old control is destroyed before the new one is built, so two controls never share the
    // view.
    m_control.reset();
    m_control = std::make_unique<flash::ShockwaveFlash>(*m_view, &m_window);
    m_control->setGeometry(0, 0, m_window.width(), m_window.height());
    m_control->show();
    return *m_control;
}

} // namespace tv::test
