// bench_memory_floor: the floor of bench_memory, the web engine's own share. A bare QApplication
// with one QWebEngineView the size and place of the catalog window's browser, set up as the
// player sets up its web views (the same engine start, profile and page settings), showing the
// catalog page the player shows for a login: register.jsp posted with the same query and body.
// Usage: bench_memory_floor CLIENT_BASE USER PASSWORD
#include "browser/web_engine_start.h"
#include "platform/screen_layout.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_memory_floor CLIENT_BASE USER PASSWORD\n");
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    tv::deferWebEngineStart();
    tv::setWebEngineFlags();
    QApplication app(argc, argv);
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    const tv::ScreenLayout layout = tv::screenLayout(tv::primaryScreenSize(), 650);
    window.setGeometry(layout.window);
    QWebEngineView view(tv::startedWebEngine(&window));
    view.setGeometry(layout.browser);
    view.page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    view.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    // The player posts to the client base + "/register.jsp", as this does.
    QWebEngineHttpRequest request(QUrl(base + "/register.jsp?keynumber="
                                       + QUrl::toPercentEncoding(user) + "&pass="
                                       + QUrl::toPercentEncoding(password) + "&clientType=0"));
    request.setMethod(QWebEngineHttpRequest::Post);
    request.setPostData("agentType=toviread");
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    view.load(request);
    window.show();
    return app.exec();
}
