#pragma once

#include <QWebEngineView>

namespace tv {

// The embedded browser control: navigation with an optional posted body and headers, the
// document title, and its change notification (QWebEngineView::titleChanged).
class WebBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    explicit WebBrowser(QWidget *parent = nullptr);

    // Loads url. With postData the request is a POST carrying it as the body; headers holds
    // "Name: value" lines separated by any mix of carriage returns and line feeds.
    void navigate(const QString &url, const QByteArray &postData = {}, const QString &headers = {});

    // Sets the document's title from script; the page sees the change like its own.
    void setDocumentTitle(const QString &title);
};

} // namespace tv
