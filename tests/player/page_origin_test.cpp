// The catalog's and the web window's views keep to the client server's origin: pages of other
// origins never command the player, and the views do not leave for them. The other origin is
// the reference download server (same host, another port), which serves any file put below
// download/.
#include "browser/browser.h"
#include "platform/store.h"
#include "browser/web_origin.h"
#include "player/catalog/frm_main.h"
#include "player/session/frm_web.h"
#include "player/session/navigate_post.h"
#include "tests/player/player_fixture.h"
#include "tests/support/qt_printing.h"
#include "tests/support/support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using tv::test::evaluate;
using tv::test::PlayerEnvironment;
using tv::test::waitUntil;

// A page that commands the player through its title at once and again a moment later.
constexpr char kCommandingPage[] = R"html(<!doctype html><html><head><meta charset="utf-8">
<title>page</title></head><body><script>
document.title = "vb:openMp3('evil.mp3')";
setTimeout(() => { document.title = "vb:OperateIsPlay(1)"; }, 300);
</script></body></html>)html";

// The address of the commanding page on the download server.
QString foreignPage(const PlayerEnvironment &env)
{
    return env.server()->downloadBase() + "download/evil.html";
}

// Loads url into the browser and waits until the load has finished, well or not.
void loadAndWait(tv::WebBrowser &browser, const std::function<void()> &load)
{
    bool finished = false;
    const QMetaObject::Connection connection =
        QObject::connect(&browser, &QWebEngineView::loadFinished, [&] { finished = true; });
    load();
    waitUntil([&] { return finished; }, 20000);
    QObject::disconnect(connection);
}

TEST(PageOrigin, ACatalogPageCannotMoveToAnotherOriginNorCommandFromThere)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    ASSERT_TRUE(tv::Store::current().createFolders());
    ASSERT_TRUE(env.data().write("download/evil.html", kCommandingPage));
    // The catalog page leaves for the other origin at once; a second later, if it is still
    // there, it commands the player itself.
    ASSERT_TRUE(env.data().write(
        "client/register.html",
        QStringLiteral(R"html(<!doctype html><html><head><meta charset="utf-8"><title>目录</title>
</head><body><script>
location.href = '%1';
setTimeout(() => { document.title = 'vb:OperateIsPlay(2)'; }, 1000);
</script></body></html>)html")
            .arg(foreignPage(env))
            .toUtf8()));

    tv::frmMain window;
    window.load();
    window.show();
    tv::navigatePost(*window.WebBrowser1(),
                     env.server()->clientBase()
                         + "register.jsp?keynumber=demo&pass=tovi2026&clientType=0",
                     "agentType=toviread");
    ASSERT_TRUE(waitUntil([] { return tv::programValues().animationControls != 0; }, 20000));
    EXPECT_EQ(tv::programValues().animationControls, 2) << "only the catalog page's command";
    EXPECT_EQ(window.WebBrowser1()->url().path(), "/register.jsp");
    EXPECT_EQ(env.server()->requestsFor("/download/evil.html"), 0);
    EXPECT_EQ(env.server()->requestsFor("/download/sound/evil.mp3"), 0);
}

TEST(PageOrigin, TitlesOfAPageOfAnotherOriginAreNoCommandsAndStay)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    ASSERT_TRUE(tv::Store::current().createFolders());
    tv::frmMain window;
    window.load();
    window.show();
    tv::WebBrowser &browser = *window.WebBrowser1();
    const QString page = QStringLiteral("<!doctype html><title>page</title>");

    // The program's own content, given the download server's address: the title's commands
    // do not run, and the title is not reset either.
    loadAndWait(browser, [&] { browser.setHtml(page, QUrl(foreignPage(env))); });
    ASSERT_TRUE(tv::sameOrigin(browser.url(), QUrl(env.server()->downloadBase())));
    evaluate(browser, "document.title = \"vb:openMp3('hello.mp3')\"");
    QTest::qWait(300);
    evaluate(browser, "document.title = 'vb:OperateIsPlay(1)'");
    QTest::qWait(300);
    EXPECT_EQ(evaluate(browser, "document.title").toString(), "vb:OperateIsPlay(1)");
    EXPECT_EQ(tv::programValues().animationControls, 0);
    EXPECT_EQ(env.server()->requestsFor("/download/sound/hello.mp3"), 0);

    // The same content as one of the client server's pages commands the player.
    loadAndWait(browser, [&] { browser.setHtml(page, QUrl(env.server()->clientBase())); });
    evaluate(browser, "document.title = 'vb:OperateIsPlay(1)'");
    EXPECT_TRUE(waitUntil([] { return tv::programValues().animationControls == 1; }));
    EXPECT_TRUE(waitUntil([&] { return evaluate(browser, "document.title").toString().isEmpty(); }));
}

TEST(PageOrigin, TheWebWindowStaysAndOnlyAPersonsClickLeavesForTheDesktopBrowser)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    ASSERT_TRUE(env.data().write("download/evil.html", kCommandingPage));
    // A notice page that is one big link to the other origin.
    ASSERT_TRUE(env.data().write(
        "client/notice.html",
        QStringLiteral(R"html(<!doctype html><html><head><meta charset="utf-8"><title>通知</title>
</head><body style="margin:0"><a id="out" href="%1"
style="position:fixed;left:0;top:0;width:100vw;height:100vh;display:block">out</a>
</body></html>)html")
            .arg(foreignPage(env))
            .toUtf8()));
    tv::frmWeb web;
    tv::WebBrowser &browser = *web.WebBrowser1();
    QStringList opened;
    browser.setOutsideOpener([&](const QUrl &url) { opened.append(url.toString()); });
    web.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&web));
    const QString notice = env.server()->clientBase() + "notice_content.jsp";
    loadAndWait(browser, [&] { browser.navigate(notice); });
    ASSERT_EQ(browser.url().toString(), notice);

    // Script navigations, clicks and windows go nowhere.
    const QString target = "'" + foreignPage(env) + "'";
    for (const QString &script :
         QStringList{"location.href = " + target, "document.getElementById('out').click()",
          "window.open(" + target + ")", "location.href = 'file:///etc/passwd'"}) {
        evaluate(browser, script);
        QTest::qWait(500);
        EXPECT_EQ(browser.url().toString(), notice) << qPrintable(script);
    }
    EXPECT_TRUE(opened.isEmpty());

    // A person's click on the link opens it in the desktop's browser; the window stays.
    QWidget *surface = browser.focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{foreignPage(env)});
    EXPECT_EQ(browser.url().toString(), notice);

    // A redirect of the service's own page to the other origin is not followed either.
    ASSERT_TRUE(env.server()->setFault("notice_content.jsp", "redirect:" + foreignPage(env)));
    loadAndWait(browser, [&] { browser.navigate(notice); });
    EXPECT_FALSE(tv::sameOrigin(browser.url(), QUrl(foreignPage(env))));
    EXPECT_EQ(env.server()->requestsFor("/download/evil.html"), 0);
}

} // namespace
