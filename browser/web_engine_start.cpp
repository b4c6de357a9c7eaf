#include "browser/web_engine_start.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's own setter of the context QOpenGLContext::globalShareContext() answers; exported by Qt
// GUI, and how Qt WebEngine sets the one it makes.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace tv {

namespace {

// Destroyed with the QApplication, while its window system is still there.
void forgetSharedContext()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete shared;
}

} // namespace

void setWebEngineFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--audio-service-quit-timeout-ms=1000";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void deferWebEngineStart()
{
    if (QCoreApplication::instance() || QOpenGLContext::globalShareContext())
        return;
    qt_gl_set_global_share_context(new QOpenGLContext);
    qAddPostRoutine(forgetSharedContext);
}

void startWebEngine()
{
    QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    if (!shared || shared->isValid())
        return;
    // Made before the QApplication, it has no screen yet.
    shared->setScreen(QGuiApplication::primaryScreen());
    shared->setFormat(QSurfaceFormat::defaultFormat());
    shared->create();
}

QWidget *startedWebEngine(QWidget *parent)
{
    startWebEngine();
    return parent;
}

} // namespace tv
