#pragma once

#include <QUrl>

namespace tv {

// True when both addresses are http or https addresses of the same origin: scheme, host and
// port, a missing port read as the scheme's default (80 for http, 443 for https). http and
// https are different origins even on one host and port. An address of any other kind (other
// schemes, no host, invalid, relative) has no origin and matches nothing, not even itself.
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace tv
