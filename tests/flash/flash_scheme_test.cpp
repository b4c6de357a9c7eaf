// The Flash view's own URL scheme: which addresses are ours, which requests the guard lets
// through, and a page on a guarded profile that tries every way out to a loopback server.
#include "flash/flash_files.h"
#include "flash/flash_page.h"
#include "flash/flash_scheme.h"
#include "tests/flash/flash_testing.h"
#include "tests/http/raw_server.h"
#include "tests/support/qt_printing.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

using tv::flash::FlashRequestGuard;
using Type = QWebEngineUrlRequestInfo::ResourceType;

// Each case pairs a URL with the name flashName should give. Only the player host of our scheme
// with one plain path segment yields a name. A different host, a port, user info, a second
// segment, an empty name, a query, a fragment or another scheme all give the empty string. The
// last check covers the reverse direction, building such a URL from a name.
TEST(FlashScheme, OnlyPlainNamesOfOurSchemeAndHostAreOurs)
{
    struct Case
    {
        const char *url;
        const char *name; // empty: not ours
    };
    const Case cases[] = {
        {"toviread-flash://player/player.html", "player.html"},
        {"toviread-flash://player/movie-3.swf", "movie-3.swf"},
        {"toviread-flash://other/player.html", ""},
        {"toviread-flash://player:81/player.html", ""},
        {"toviread-flash://user@player/player.html", ""},
        {"toviread-flash://player/a/b.swf", ""},
        {"toviread-flash://player/", ""},
        {"toviread-flash://player/movie.swf?x=1", ""},
        {"toviread-flash://player/movie.swf#f", ""},
        {"http://player/player.html", ""},
        {"file:///etc/hostname", ""},
    };
    for (const Case &c : cases) {
        // Naming the URL on each failure tells which row of the loop broke.
        SCOPED_TRACE(c.url);
        EXPECT_EQ(tv::flash::flashName(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(tv::flash::flashUrl("controller.swf"), QUrl("toviread-flash://player/controller.swf"));
}

// The guard is expected to allow our scheme and host for any resource type, even for a name the
// handler will answer with 404. It allows data: only as an image here, never as a frame or a
// script. It allows blob: only when the blob's origin is ours and it is not loaded as a frame.
// Every http, https, ws, wss, ftp and file request is refused.
TEST(FlashScheme, TheGuardLetsOnlyOurOwnAddressesThrough)
{
    struct Case
    {
        const char *url;
        Type type;
        bool allowed;
    };
    const Case cases[] = {
        {"toviread-flash://player/player.html", Type::ResourceTypeMainFrame, true},
        {"toviread-flash://player/826bb0938097485a2c9d.wasm", Type::ResourceTypeXhr, true},
        {"toviread-flash://player/unknown.swf", Type::ResourceTypeXhr, true}, // the handler says 404
        {"toviread-flash://elsewhere/x.swf", Type::ResourceTypeXhr, false},
        {"http://127.0.0.1:8080/x.swf", Type::ResourceTypeXhr, false},
        {"https://example.org/", Type::ResourceTypeMainFrame, false},
        {"ws://127.0.0.1:8080/", Type::ResourceTypeWebSocket, false},
        {"wss://127.0.0.1:8080/", Type::ResourceTypeWebSocket, false},
        {"file:///etc/hostname", Type::ResourceTypeXhr, false},
        {"file:///etc/hostname", Type::ResourceTypeSubFrame, false},
        {"ftp://127.0.0.1/x", Type::ResourceTypeImage, false},
        {"data:image/png;base64,AAAA", Type::ResourceTypeImage, true},
        {"data:text/html,<p>x", Type::ResourceTypeMainFrame, false},
        {"data:text/html,<p>x", Type::ResourceTypeSubFrame, false},
        {"data:text/javascript,1", Type::ResourceTypeScript, false},
        {"blob:toviread-flash://player/6f1c", Type::ResourceTypeMedia, true},
        {"blob:toviread-flash://player/6f1c", Type::ResourceTypeSubFrame, false},
        {"blob:http://127.0.0.1:8080/6f1c", Type::ResourceTypeImage, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(FlashRequestGuard::allowed(QUrl(QString::fromLatin1(c.url)), c.type), c.allowed);
    }
}

// A page without any Content-Security-Policy of its own on a guarded profile: the guard, the
// file list and the page alone keep it in.
TEST(FlashScheme, AGuardedPageReachesNothingButItsOwnNames)
{
    // Only the server's connection count matters to the test, and it must stay 0; the canned
    // answer is never expected to be sent.
    tv::test::RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ASSERT_TRUE(server.start());
    const QString base = server.base(); // http://127.0.0.1:PORT/
    QString ws = base;
    ws.replace("http://", "ws://");

    // Every way out a page has: elements, XHR, fetch, a socket, a navigation, a new window.
    const QString html = QStringLiteral(R"(<!DOCTYPE html><html><head>
<script src="%1script.js"></script>
<link rel="stylesheet" href="%1style.css">
</head><body>
<img src="%1image.png">
<iframe src="%1frame.html"></iframe>
<iframe src="file:///etc/hostname"></iframe>
<script src="toviread-flash://player/unknown.js"></script>
<script>
function tryAll() {
  const results = {};
  const get = (key, url) => {
    try {
      const xhr = new XMLHttpRequest();
      xhr.open("GET", url, false);
      xhr.send();
      results[key] = xhr.status + ":" + xhr.responseText.length;
    } catch (e) {
      results[key] = "refused";
    }
  };
  get("own", "toviread-flash://player/known.txt");
  get("unknown", "toviread-flash://player/unknown.txt");
  get("other host", "toviread-flash://elsewhere/known.txt");
  get("http", "%1xhr");
  get("file", "file:///etc/hostname");
  try { fetch("%1fetch").catch(() => {}); } catch (e) {}
  try { new WebSocket("%2socket"); } catch (e) {}
  try { window.open("%1window", "_blank"); } catch (e) {}
  return JSON.stringify(results);
}
</script></body></html>)")
                             .arg(base, ws);

    QWebEngineProfile profile; // off the record
    tv::flash::FlashFiles files;
    FlashRequestGuard guard;
    // Our scheme is served from files, and every request of this profile passes the guard's
    // interceptor, including those of the elements in the page's markup during the load.
    profile.installUrlSchemeHandler(tv::flash::kFlashScheme, &files);
    profile.setUrlRequestInterceptor(&guard);
    // The files must exist before the load. known.txt holds the five bytes the own XHR must read.
    // unknown.txt is never added, and the test expects that XHR to throw rather than return a
    // status.
    files.addBytes("page.html", html.toUtf8());
    files.addBytes("known.txt", "known");
    const QUrl own = tv::flash::flashUrl("page.html");
    tv::flash::FlashPage page(own, &profile);
    // The spy exists before load() so loadFinished cannot be missed.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.load(own);
    ASSERT_TRUE(loaded.wait(20000));
    // The first argument of the first emission is loadFinished's ok flag.
    EXPECT_TRUE(loaded.first().first().toBool());

    // The XHRs in tryAll are synchronous, so results is complete when evaluate returns. The fetch,
    // socket and new window are only detectable through the server's connection count.
    const QString results = tv::test::evaluate(page, "tryAll()").toString();
    // "200:5" means status 200 and the five bytes of "known". "refused" means send threw.
    EXPECT_TRUE(results.contains(R"("own":"200:5")")) << qPrintable(results);
    EXPECT_TRUE(results.contains(R"("unknown":"refused")")) << qPrintable(results);
    EXPECT_TRUE(results.contains(R"("other host":"refused")")) << qPrintable(results);
    EXPECT_TRUE(results.contains(R"("http":"refused")")) << qPrintable(results);
    EXPECT_TRUE(results.contains(R"("file":"refused")")) << qPrintable(results);

    // A navigation away and a form sent elsewhere are refused: the page stays.
    tv::test::evaluate(page, QStringLiteral("location.href = '%1navigation'").arg(base));
    // A POST form aimed at the loopback server is a second way to navigate, apart from setting
    // location.href.
    tv::test::evaluate(page, QStringLiteral("const f = document.createElement('form'); f.action = '%1form';"
                                            "f.method = 'POST'; document.body.appendChild(f); f.submit();")
                                 .arg(base));
    // The wait gives the navigation, the form and the page's asynchronous attempts time to reach
    // the server if anything let them through.
    QTest::qWait(1500);
    EXPECT_EQ(page.url(), own);
    EXPECT_EQ(server.connections(), 0) << "a request reached the loopback server";
}

} // namespace
