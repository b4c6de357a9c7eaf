#include "flash/flash_scheme.h"

#include <QWebEngineUrlScheme>

namespace tv::flash {

void registerFlashScheme()
{
    QWebEngineUrlScheme scheme(kFlashScheme);
    // scheme://host/path: a real origin, so the page's fetches of its own files are same-origin.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: a secure context (WebAssembly streaming, audio worklets); CORS: fetch() may use it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl flashUrl(const QString &name)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kFlashScheme));
    url.setHost(QString::fromLatin1(kFlashHost));
    url.setPath(u'/' + name);
    return url;
}

QString flashName(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kFlashScheme) || url.host() != QLatin1String(kFlashHost) ||
        url.port() != -1 || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    const QString path = url.path();
    if (path.size() < 2 || path[0] != u'/' || path.indexOf(u'/', 1) != -1)
        return {};
    return path.mid(1);
}

} // namespace tv::flash
