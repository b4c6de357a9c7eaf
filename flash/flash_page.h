#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

namespace tv::flash {

// Refuses every request of the Flash view's profile that is not for our own scheme and host
// (flash_scheme.h): no http(s), ws(s), file, ftp; data: and blob: only for images, fonts and
// media of our own origin, never as a frame.
class FlashRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    static bool allowed(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

// The Flash view's page: it shows its own page and nothing else. Every navigation but the
// loading of that page is refused, and no window is ever opened.
class FlashPage : public QWebEnginePage
{
    Q_OBJECT
public:
    FlashPage(const QUrl &ownPage, QWebEngineProfile *profile, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    const QUrl m_ownPage;
};

} // namespace tv::flash
