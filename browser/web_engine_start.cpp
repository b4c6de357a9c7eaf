#include "browser/web_engine_start.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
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

// Whether Qt Quick, which draws the web views, was asked for its software renderer.
bool drawsInSoftware()
{
    const QString backend = QQuickWindow::sceneGraphBackend().isEmpty()
        ? qEnvironmentVariable("QT_QUICK_BACKEND")
        : QQuickWindow::sceneGraphBackend();
    return backend == QLatin1String("software");
}

} // namespace

void setWebEngineFlags()
{
    // V8's flags, one value in double quotes (Qt WebEngine keeps the spaces inside them).
    // WebAssembly: each function compiled when first called, and the module compiled on the
    // renderer's main thread without V8's compilation workers, whose working memory (over 50 MB
    // for Ruffle's module) stayed in their malloc arenas while a movie played.
    QByteArray flags = "--audio-service-quit-timeout-ms=1000 --js-flags=\"--wasm-lazy-compilation"
                       " --no-wasm-async-compilation --wasm-num-compilation-tasks=0\"";
    // Software rendering unless a person chose Qt Quick's backend: Qt Quick's software
    // renderer and Chromium's software compositor instead of OpenGL.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
        flags += " --disable-gpu";
        // Qt WebEngine still asks the X server's OpenGL for its settings at its start, which
        // loads the whole driver (Mesa's software one: 60 MB with its LLVM) for nothing.
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    // The engine's processes, started from the player's environment, return freed blocks of
    // 256 KB and more to the system at once. glibc's default threshold grows with the largest
    // block freed (up to 32 MB), after which a movie's renderer keeps tens of MB it no longer
    // uses.
    for (const char *name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_"}) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, "262144");
    }
    // A person's own flags come last, so they win over ours.
    const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!given.isEmpty())
        flags += ' ' + given;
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
    // Rendered in software, the web views share no OpenGL context: none is made.
    if (!shared || shared->isValid() || drawsInSoftware())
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
