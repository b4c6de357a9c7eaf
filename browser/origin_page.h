#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QSslCertificate;
class QWebEngineCertificateError;
class QWebEngineNewWindowRequest;

namespace tv {

// What becomes of a navigation a page asks for.
enum class NavigationVerdict { Load, Refuse, OpenOutside };

// The rule of a view bound to the origin of home. Frames inside a page load as they like: they
// can neither set the page's title nor leave the origin. The main frame loads only addresses
// of home's origin, whoever asks; besides them only the program's own content (typed by the
// program: setHtml's data: address or about:blank). A link to another http or https origin
// that a person has just clicked (personClicked) opens outside; everything else is refused.
NavigationVerdict navigationVerdict(const QUrl &home, const QUrl &url,
                                    QWebEnginePage::NavigationType type, bool isMainFrame,
                                    bool personClicked);

// Whether a certificate the web engine did not trust is taken: only for an error a private
// certificate authority explains (the engine does not know the issuer) and when chain verifies
// for host against the programs' own trust (tls::verifies). Any other error (another host's
// name, out of date, revoked, ...) is refused.
bool certificateAcceptable(int errorType, const QList<QSslCertificate> &chain, const QString &host);

// A web page that keeps to the origin of home (navigationVerdict) and never opens a window of
// its own. A new window a person asked for (a link with a target) that leads to another http
// or https origin opens outside as well. It trusts the certificates the programs' own requests
// trust (certificateAcceptable), and logs no console message that holds a password.
class OriginBoundPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl &)>;

    explicit OriginBoundPage(const QUrl &home, QObject *parent = nullptr);

    QUrl home() const { return m_home; }

    // Where addresses that open outside go; the desktop's browser unless set.
    void setOutsideOpener(Opener opener) { m_openOutside = std::move(opener); }

    // A person clicked or pressed Enter or Space in the view: the next link to another origin
    // within a short time is taken as theirs.
    void notePersonInput() { m_personInput.start(); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    void onCertificateError(const QWebEngineCertificateError &error);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    bool personInputIsRecent() const;

    const QUrl m_home;
    Opener m_openOutside;
    QElapsedTimer m_personInput;
};

} // namespace tv
