#include "platform/browser.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QRegularExpression>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace tv {

WebBrowser::WebBrowser(QWidget *parent) : QWebEngineView(parent)
{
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

} // namespace tv
