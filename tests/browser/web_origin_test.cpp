// The origin the catalog's and the web window's views keep to: which addresses share it, and
// what becomes of each navigation a page asks for.
#include "browser/origin_page.h"
#include "browser/web_origin.h"

#include <gtest/gtest.h>

namespace {

// Each row names two addresses and whether they share an origin. A port written out that equals
// the scheme's default (80 for http, 443 for https), an upper-case scheme or host, and user info
// all still count as the same origin. Another port, another scheme, a different host spelling, a
// host that merely begins with the other, or the other host appearing in the query never does. The
// file, data, about, javascript and ftp rows, a relative name, an empty address and an http
// address without a host are false even against themselves.
TEST(WebOrigin, SameOriginTable)
{
    const struct
    {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/register.jsp?x=1#top", true},
        {"http://example.com/", "http://example.com:80/notice.html", true},
        {"https://example.com/", "https://example.com:443/", true},
        {"HTTP://EXAMPLE.com/", "http://example.com/", true},
        {"http://user:pw@example.com/", "http://example.com/", true},
        {"http://[::1]:8080/", "http://[::1]:8080/a", true},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false}, // the download server
        {"http://example.com/", "https://example.com/", false},
        {"http://example.com:443/", "https://example.com/", false},
        {"https://example.com:80/", "http://example.com/", false},
        {"http://127.0.0.1/", "http://localhost/", false},
        {"http://example.com/", "http://example.com.evil.org/", false},
        {"http://example.com/", "http://evil.org/?http://example.com/", false},
        {"http://[::1]:8080/", "http://[::1]:8081/", false},
        {"file:///tmp/a.html", "file:///tmp/a.html", false},
        {"data:text/html,x", "data:text/html,x", false},
        {"about:blank", "about:blank", false},
        {"javascript:alert(1)", "javascript:alert(1)", false},
        {"ftp://example.com/", "ftp://example.com/", false},
        {"register.jsp", "register.jsp", false},
        {"", "", false},
        {"http:///path", "http:///path", false},
    };
    // Every pair is tried in both orders, so sameOrigin has to be symmetric; the message puts the
    // addresses in the order used, so a one-sided failure shows which way round it broke.
    for (const auto &c : cases) {
        EXPECT_EQ(tv::sameOrigin(QUrl(c.a), QUrl(c.b)), c.same) << c.a << " " << c.b;
        EXPECT_EQ(tv::sameOrigin(QUrl(c.b), QUrl(c.a)), c.same) << c.b << " " << c.a;
    }
}

// navigationVerdict takes the home address, the requested address, the navigation type, whether
// the request is for the main frame and whether a person clicked, and answers Load, OpenOutside or
// Refuse.
TEST(WebOrigin, NavigationVerdictTable)
{
    using Page = QWebEnginePage;
    using tv::NavigationVerdict;
    // home's origin marks the service's own pages, which load under every navigation type in the
    // table; port 8081 and https on port 8080 stand for other origins.
    const QUrl home("http://127.0.0.1:8080/");
    const struct
    {
        const char *url;
        Page::NavigationType type;
        // false marks a subframe navigation; the one row of this kind loads a foreign host with no
        // click and the Other type.
        bool mainFrame;
        // In these rows OpenOutside needs both the link-clicked type and this flag on an http(s)
        // address of another origin. The same link without the flag, or the flag with a redirect,
        // form, typed, back-forward or other type, is refused, as is a clicked link to a file,
        // data, about, mailto or javascript address.
        bool personClicked;
        NavigationVerdict verdict;
    } cases[] = {
        // The service's own pages, however they are reached.
        {"http://127.0.0.1:8080/register.jsp", Page::NavigationTypeTyped, true, false,
         NavigationVerdict::Load},
        {"http://127.0.0.1:8080/a.html", Page::NavigationTypeLinkClicked, true, false,
         NavigationVerdict::Load},
        {"http://127.0.0.1:8080/a.html", Page::NavigationTypeFormSubmitted, true, false,
         NavigationVerdict::Load},
        {"http://127.0.0.1:8080/a.html", Page::NavigationTypeRedirect, true, false,
         NavigationVerdict::Load},
        {"http://127.0.0.1:8080/a.html", Page::NavigationTypeReload, true, false,
         NavigationVerdict::Load},
        {"http://127.0.0.1:8080/a.html", Page::NavigationTypeBackForward, true, false,
         NavigationVerdict::Load},
        // The program's own content.
        {"data:text/html;charset=UTF-8,x", Page::NavigationTypeTyped, true, false,
         NavigationVerdict::Load},
        {"about:blank", Page::NavigationTypeTyped, true, false, NavigationVerdict::Load},
        // Frames inside a page.
        {"http://ads.example.com/", Page::NavigationTypeOther, false, false,
         NavigationVerdict::Load},
        // Leaving: a link a person clicked to another http(s) origin opens outside.
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::OpenOutside},
        {"https://127.0.0.1:8080/", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::OpenOutside},
        // Everything else stays refused.
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeLinkClicked, true, false,
         NavigationVerdict::Refuse},
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeRedirect, true, true,
         NavigationVerdict::Refuse},
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeFormSubmitted, true, true,
         NavigationVerdict::Refuse},
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeTyped, true, false,
         NavigationVerdict::Refuse},
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeOther, true, true,
         NavigationVerdict::Refuse},
        {"http://127.0.0.1:8081/evil.html", Page::NavigationTypeBackForward, true, false,
         NavigationVerdict::Refuse},
        {"file:///etc/passwd", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::Refuse},
        {"data:text/html,x", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::Refuse},
        {"about:blank", Page::NavigationTypeLinkClicked, true, true, NavigationVerdict::Refuse},
        {"mailto:a@example.com", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::Refuse},
        {"javascript:alert(1)", Page::NavigationTypeLinkClicked, true, true,
         NavigationVerdict::Refuse},
        {"file:///tmp/a.html", Page::NavigationTypeTyped, true, false, NavigationVerdict::Refuse},
    };
    // Each row is one call checked against its own verdict; the streamed fields show which of the
    // inputs the failing row had.
    for (const auto &c : cases) {
        EXPECT_EQ(tv::navigationVerdict(home, QUrl(c.url), c.type, c.mainFrame, c.personClicked),
                  c.verdict)
            << c.url << " type " << c.type << " main " << c.mainFrame << " person "
            << c.personClicked;
    }
}

} // namespace
