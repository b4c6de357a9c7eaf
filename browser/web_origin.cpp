/*
 * Reduces each address that passes isFetchable to its lowercased scheme, lowercased encoded host
 * and port, filling a missing port from the scheme (443 for https, 80 otherwise), and compares
 * those triples.
 */
#include "browser/web_origin.h"

#include "http/web_address.h"

#include <optional>

namespace tv {

namespace {

struct Origin
{
    QString scheme;
    QString host;
    int port = -1;

    bool operator==(const Origin &) const = default;
};

std::optional<Origin> originOf(const QUrl &url)
{
    if (!isFetchable(url))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return Origin{scheme, url.host(QUrl::FullyEncoded).toLower(), url.port(defaultPort)};
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const std::optional<Origin> first = originOf(a);
    // Only first needs testing: an empty optional on the right compares unequal to a filled one,
    // so a b without an origin also gives false.
    return first && first == originOf(b);
}

} // namespace tv
