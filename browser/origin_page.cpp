#include "browser/origin_page.h"

#include "http/tls_trust.h"
#include "http/web_address.h"
#include "browser/web_origin.h"

#include <QDesktopServices>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>

namespace tv {

namespace {

// How long after a person's click a link navigation still counts as theirs: the page
// handles the click and asks for the navigation within this time.
constexpr qint64 kPersonInputMs = 2000;

// Content the program hands over itself (setHtml): no network origin, no address to leave to.
bool isOwnContent(const QUrl &url)
{
    return url.scheme() == QLatin1String("data") || url == QUrl(QStringLiteral("about:blank"));
}

} // namespace

NavigationVerdict navigationVerdict(const QUrl &home, const QUrl &url,
                                    QWebEnginePage::NavigationType type, bool isMainFrame,
                                    bool personClicked)
{
    if (!isMainFrame || sameOrigin(url, home))
        return NavigationVerdict::Load;
    if (type == QWebEnginePage::NavigationTypeTyped && isOwnContent(url))
        return NavigationVerdict::Load;
    if (type == QWebEnginePage::NavigationTypeLinkClicked && personClicked && isFetchable(url))
        return NavigationVerdict::OpenOutside;
    return NavigationVerdict::Refuse;
}

bool certificateAcceptable(int errorType, const QList<QSslCertificate> &chain, const QString &host)
{
    return errorType == QWebEngineCertificateError::CertificateAuthorityInvalid
        && tls::verifies(chain, host);
}

OriginBoundPage::OriginBoundPage(const QUrl &home, QObject *parent)
    : QWebEnginePage(parent),
      m_home(home),
      m_openOutside([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    connect(this, &QWebEnginePage::newWindowRequested, this,
            &OriginBoundPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::certificateError, this,
            &OriginBoundPage::onCertificateError);
}

void OriginBoundPage::onCertificateError(const QWebEngineCertificateError &error)
{
    // A copy holds the same pending decision; it is taken here, before the signal returns.
    QWebEngineCertificateError decision = error;
    if (certificateAcceptable(error.type(), error.certificateChain(), error.url().host()))
        decision.acceptCertificate();
    else
        decision.rejectCertificate();
}

void OriginBoundPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                               const QString &message, int lineNumber,
                                               const QString &sourceID)
{
    // Addresses of the login and the catalog's registration carry the password.
    if (message.contains(QLatin1String("pass=")) || sourceID.contains(QLatin1String("pass=")))
        return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

bool OriginBoundPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                              bool isMainFrame)
{
    switch (navigationVerdict(m_home, url, type, isMainFrame, personInputIsRecent())) {
    case NavigationVerdict::Load:
        return true;
    case NavigationVerdict::OpenOutside:
        m_personInput.invalidate(); // one click, one address outside
        m_openOutside(url);
        return false;
    case NavigationVerdict::Refuse:
        break;
    }
    return false;
}

QWebEnginePage *OriginBoundPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr; // no window of the page's own: the request goes to onNewWindowRequested
}

void OriginBoundPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Left unhandled, the request opens nothing.
    const QUrl url = request.requestedUrl();
    if (request.isUserInitiated() && isFetchable(url) && !sameOrigin(url, m_home))
        m_openOutside(url);
}

bool OriginBoundPage::personInputIsRecent() const
{
    return m_personInput.isValid() && m_personInput.elapsed() <= kPersonInputMs;
}

} // namespace tv
