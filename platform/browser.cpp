#include "platform/browser.h"

#include "platform/origin_page.h"
#include "platform/web_origin.h"

#include <QChildEvent>
#include <QJsonDocument>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace tv {

namespace {

// A person's click or key press that can follow a link.
bool isPersonInput(const QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    return false;
}

} // namespace

WebBrowser::WebBrowser(const QUrl &home, QWidget *parent)
    : QWebEngineView(parent), m_page(new OriginBoundPage(home, this))
{
    setPage(m_page);
    // Catalog pages always come fresh from the server.
    page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

void WebBrowser::navigate(const QString &url, const QByteArray &postData, const QString &headers)
{
    QWebEngineHttpRequest request{QUrl(url)};
    if (!postData.isNull()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(postData);
    }
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]+"));
    for (const QString &line : headers.split(lineBreak, Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        request.setHeader(line.left(colon).trimmed().toLatin1(),
                          line.mid(colon + 1).trimmed().toLatin1());
    }
    load(request);
}

void WebBrowser::setDocumentTitle(const QString &title)
{
    // A JSON string literal is a valid script string literal: no quoting of our own.
    const QString literal =
        QString::fromUtf8(QJsonDocument(QJsonArray{title}).toJson(QJsonDocument::Compact));
    page()->runJavaScript(QStringLiteral("document.title=%1[0];").arg(literal));
}

bool WebBrowser::showsHome() const
{
    return sameOrigin(url(), m_page->home());
}

void WebBrowser::setOutsideOpener(std::function<void(const QUrl &)> opener)
{
    m_page->setOutsideOpener(std::move(opener));
}

void WebBrowser::childEvent(QChildEvent *event)
{
    // Input reaches the widget that renders the page, a child the view makes (and may
    // replace): watch each one for a person's clicks.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool WebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (isPersonInput(event))
        m_page->notePersonInput();
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace tv
