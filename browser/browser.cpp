#include "browser/browser.h"

#include "browser/origin_page.h"
#include "browser/web_engine_start.h"
#include "browser/web_origin.h"

#include <QChildEvent>
#include <QJsonDocument>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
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

// The engine's code of a load that was stopped (net::ERR_ABORTED): another load took over.
constexpr int kLoadAborted = -3;

// The player's own page for a failed load: the message and a retry button whose press turns
// the title into retryToken. No address appears on it.
QString loadFailurePage(const QString &message, const QString &retryToken)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
               "<body style=\"font-family:sans-serif;text-align:center;margin-top:15%\">"
               "<p id=\"message\" style=\"font-size:18px\">%1</p>"
               "<button id=\"retry\" style=\"font-size:16px\" "
               "onclick=\"document.title='%2'\">重试</button></body></html>")
        .arg(message.toHtmlEscaped(), retryToken);
}

} // namespace

WebBrowser::WebBrowser(const QUrl &home, QWidget *parent)
    : QWebEngineView(startedWebEngine(parent)),
      m_page(new OriginBoundPage(home, this)),
      m_retryToken(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    setPage(m_page);
    // Catalog pages always come fresh from the server.
    page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // A failed load gets the player's own page instead (showLoadFailure).
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebBrowser::onLoadingChanged);
    connect(this, &QWebEngineView::titleChanged, this, &WebBrowser::onTitleChanged);
}

void WebBrowser::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    const auto status = info.status();
    if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (info.url().scheme() != QLatin1String("data"))
            m_showsFailure = false;
        return;
    }
    // No way back to an address that carried the password.
    history()->clear();
    if (status != QWebEngineLoadingInfo::LoadFailedStatus || info.isErrorPage()
        || info.errorCode() == kLoadAborted
        || info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
        || info.url().scheme() == QLatin1String("data"))
        return;
    m_failedUrl = info.url();
    const bool certificate = info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain;
    // Not from inside the engine's own report.
    QTimer::singleShot(0, this, [this, certificate] { showLoadFailure(certificate); });
}

void WebBrowser::showLoadFailure(bool certificate)
{
    m_showsFailure = true;
    setHtml(loadFailurePage(certificate ? QStringLiteral("无法安全连接服务器")
                                        : QStringLiteral("无法连接服务器"),
                            m_retryToken));
}

void WebBrowser::onTitleChanged(const QString &title)
{
    // Only the own page knows the token; the service's pages cannot ask for a retry.
    if (!m_showsFailure || title != m_retryToken || url().scheme() != QLatin1String("data"))
        return;
    m_showsFailure = false;
    if (m_failedUrl == m_lastRequest.url())
        load(m_lastRequest);
    else
        load(m_failedUrl);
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
    m_lastRequest = request;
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
