#pragma once

#include <QUrl>
#include <QWebEngineView>

#include <functional>

namespace tv {

class OriginBoundPage;

// The embedded browser control: navigation with an optional posted body and headers, the
// document title, and its change notification (QWebEngineView::titleChanged). The view stays
// on one origin, its home's: the service's pages (see OriginBoundPage).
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

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OriginBoundPage *m_page;
};

} // namespace tv
