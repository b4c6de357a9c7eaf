/*
 * Keeps a Flash page to its own content. The interceptor blocks every request that is neither a
 * name under the Flash scheme nor an inline image, font or media resource from data: or the
 * player's own blob: URLs. The page accepts only a typed main-frame navigation to its own URL and
 * opens no new windows.
 */
#include "flash/flash_page.h"

#include "flash/flash_scheme.h"

namespace tv::flash {

bool FlashRequestGuard::allowed(const QUrl &url, QWebEngineUrlRequestInfo::ResourceType type)
{
    if (!flashName(url).isEmpty())
        return true;
    // Inline pictures and sounds the player makes itself (its style sheets carry data: icons);
    // never a document, a script or anything that reaches out.
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        break;
    default:
        return false;
    }
    if (url.scheme() == QLatin1String("data"))
        return true;
    if (url.scheme() == QLatin1String("blob")) {
        // blob:toviread-flash://player/<uuid>
        const QUrl inner(url.path());
        return inner.scheme() == QLatin1String(kFlashScheme) && inner.host() == QLatin1String(kFlashHost);
    }
    return false;
}

void FlashRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (!allowed(info.requestUrl(), info.resourceType()))
        info.block(true);
}

FlashPage::FlashPage(const QUrl &ownPage, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_ownPage(ownPage)
{
}

bool FlashPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Link clicks, redirects, script navigations and subframe loads are all refused.
    return isMainFrame && type == NavigationTypeTyped && url == m_ownPage;
}

QWebEnginePage *FlashPage::createWindow(WebWindowType)
{
    // Returning null refuses every request for a new window or tab.
    return nullptr;
}

} // namespace tv::flash
