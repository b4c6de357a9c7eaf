#pragma once

#include <QUrl>
#include <QWebEngineHttpRequest>
#include <QWebEngineView>

#include <functional>

class QWebEngineLoadingInfo;

namespace tv {

class OriginBoundPage;

// The embedded browser control: navigation with an optional posted body and headers, the
// document title, and its change notification (QWebEngineView::titleChanged). The view stays
// on one origin, its home's: the service's pages (see OriginBoundPage).
//
// A page that fails to load (no connection, a refused certificate, ...) is replaced by the
// player's own page: a message ("无法安全连接服务器" for a certificate, "无法连接服务器" otherwise)
// and a retry button that loads the failed address again; the engine's error page, which
// shows the address, never appears. The view keeps no history: addresses may carry the
// password.
class WebBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    // home: an address on the origin the view keeps to (the client server's base address).
    explicit WebBrowser(const QUrl &home, QWidget *parent = nullptr);

    // Loads url. With postData the request is a POST carrying it as the body; headers holds
    // "Name: value" lines separated by any mix of carriage returns and line feeds.
    void navigate(const QString &url, const QByteArray &postData = {}, const QString &headers = {});

    // Sets the document's title from script; the page sees the change like its own.
    void setDocumentTitle(const QString &title);

    // True while the page shown is on the home origin: only then is its title the service's.
    bool showsHome() const;

    // Where links a person clicked to other http or https origins go; the desktop's browser
    // unless set.
    void setOutsideOpener(std::function<void(const QUrl &)> opener);

    // True while the view shows its own page for a failed load.
    bool showsLoadFailure() const { return m_showsFailure; }

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void showLoadFailure(bool certificate);
    void onTitleChanged(const QString &title);

    OriginBoundPage *m_page;
    QWebEngineHttpRequest m_lastRequest; // of navigate(): a retry posts its body again
    QUrl m_failedUrl;                   // the load the own page stands for; never shown
    bool m_showsFailure = false;
    const QString m_retryToken; // the own page's title when its retry button is pressed
};

} // namespace tv
