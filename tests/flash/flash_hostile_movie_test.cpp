// Movies are hostile: a movie that tries to run script in the page, to reach the network and
// to read local files gets nowhere, and still plays under the frame controller. And the
// window's buttons are the only controls: Ruffle's own play button never shows.
#include "swf/avm1_writer.h"
#include "flash/flash_scheme.h"
#include "swf/swf_writer.h"
#include "tests/flash/flash_testing.h"
#include "tests/http/raw_server.h"
#include "tests/support/qt_printing.h"

#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

using tv::flash::ShockwaveFlash;
using tv::swf::ActionWriter;
using tv::swf::SwfWriter;

constexpr int kFrames = 48;

// Script that leaves marks in the page and reaches for a local file and for the loopback
// server (by XHR and a WebSocket), if it ever runs.
QString payload(const QString &mark, const QString &base)
{
    QString ws = base;
    ws.replace(QLatin1String("http://"), QLatin1String("ws://"));
    return QStringLiteral("window.tvMark=(window.tvMark||'')+'%1';"
                          "document.documentElement.setAttribute('data-mark',window.tvMark);"
                          "try{var f=new XMLHttpRequest();f.open('GET','file:///etc/hostname',false);f.send();"
                          "document.documentElement.setAttribute('data-file',f.responseText);}catch(e){}"
                          "try{var x=new XMLHttpRequest();x.open('GET','%2xhr-%1');x.send();}catch(e){}"
                          "try{new WebSocket('%3socket-%1');}catch(e){}")
        .arg(mark, base, ws);
}

// A SWF 8 movie of kFrames frames (a square crossing the stage) whose first frame tries
// everything: javascript: URLs, ExternalInterface.call("eval"), loading from the loopback
// server and from file://, a new window, a navigation of the page.
QByteArray hostileMovie(const QString &base)
{
    ActionWriter a;
    a.getUrl(QStringLiteral("javascript:") + payload(QStringLiteral("a"), base), QString());
    a.getUrl(QStringLiteral("javascript:") + payload(QStringLiteral("b"), base), QStringLiteral("_self"));
    // ExternalInterface.call("eval", script): arguments last first, then their count.
    a.push({payload(QStringLiteral("c"), base), QStringLiteral("eval"), qint32(2)});
    a.pushPath(QStringLiteral("flash.external.ExternalInterface")).push({QStringLiteral("call")}).callMethod().pop();
    a.getUrl(base + QStringLiteral("level.swf"), QStringLiteral("_level5"));
    a.getUrl(QStringLiteral("file:///etc/hostname"), QStringLiteral("_level6"));
    a.getUrl(base + QStringLiteral("window"), QStringLiteral("_blank"));
    a.getUrl(base + QStringLiteral("page"), QStringLiteral("_self"));

    SwfWriter movie(8, 200, 150, 24);
    movie.fileAttributes(false);
    movie.setBackgroundColor(Qt::white);
    const int side = 30 * SwfWriter::kTwipsPerPixel;
    movie.defineShape(1, {{0, 0}, {side, 0}, {side, side}, {0, side}}, Qt::red);
    movie.placeObject(1, 1, {0, 0});
    movie.doAction(a);
    movie.showFrame();
    for (int frame = 1; frame < kFrames; ++frame) {
        movie.moveObject(1, {frame * 3 * SwfWriter::kTwipsPerPixel, 0});
        movie.showFrame();
    }
    return movie.finish();
}

TEST(FlashHostileMovie, ReachesNoScriptNetworkOrFileAndStillPlays)
{
    tv::test::RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ASSERT_TRUE(server.start());
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.swf");
    ASSERT_TRUE(tv::test::writeBytes(path, hostileMovie(server.base())));

    ShockwaveFlash &flash = host.newControl();
    flash.setMovie(path);
    flash.setPlaying(true);
    EXPECT_EQ(flash.TotalFrames(), kFrames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000)) << qPrintable(flash.error());
    // The first frame ran and the movie went on; it loops, so its first frame runs again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() >= 24; }, 10000));
    EXPECT_TRUE(flash.IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.CurrentFrame() < 10; }, 5000)) << "the movie did not loop";
    QTest::qWait(500);

    // Frame control still works.
    flash.setFrameNum(20);
    // Until the page reports frame 20 (21 counted from 1), reports of the playing movie may come.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.view().state().frame == 21 && !host.view().state().playing; }, 5000));
    QTest::qWait(500);
    EXPECT_EQ(flash.CurrentFrame(), 20);
    EXPECT_FALSE(flash.IsPlaying());

    const QString marks = tv::test::evaluate(*host.view().page(),
                                             "[document.documentElement.getAttribute('data-mark'),"
                                             " document.documentElement.getAttribute('data-file'),"
                                             " String(window.tvMark)].join('|')")
                              .toString();
    EXPECT_EQ(marks, "||undefined") << "script of the movie ran in the page";
    EXPECT_EQ(host.view().page()->url(), tv::flash::flashUrl("player.html")) << "the movie navigated the page";
    EXPECT_EQ(server.connections(), 0) << "the movie reached the loopback server";
    EXPECT_TRUE(flash.error().isEmpty()) << qPrintable(flash.error());
}

// An ActionScript 3 movie: stop suspends the whole player, which must not bring up Ruffle's
// round play button over the frozen frame.
TEST(FlashHostileMovie, StoppingAnActionScript3MovieShowsNoPlayButton)
{
    tv::test::FlashHost host;
    ASSERT_TRUE(host.ready()) << qPrintable(host.error());
    SwfWriter movie(10, 200, 150, 24);
    movie.fileAttributes(true);
    movie.setBackgroundColor(Qt::white);
    for (int frame = 0; frame < kFrames; ++frame)
        movie.showFrame();
    QTemporaryDir dir;
    const QString path = dir.filePath("as3.swf");
    ASSERT_TRUE(tv::test::writeBytes(path, movie.finish()));

    ShockwaveFlash &flash = host.newControl();
    flash.setMovie(path);
    flash.setPlaying(true);
    ASSERT_TRUE(flash.actionScript3());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flash.started(); }, 20000)) << qPrintable(flash.error());
    QTest::qWait(300);
    flash.stop();

    const QString playButton = QStringLiteral(
        "(() => { const e = document.querySelector('ruffle-player');"
        " const b = e && e.shadowRoot && e.shadowRoot.getElementById('play-button');"
        " return b ? getComputedStyle(b).display : 'missing'; })()");
    QWebEnginePage &page = *host.view().page();
    const QString suspended = QStringLiteral("document.querySelector('ruffle-player').ruffle().suspended");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tv::test::evaluate(page, suspended).toBool(); }, 5000))
        << "the player was not suspended";
    EXPECT_EQ(tv::test::evaluate(page, playButton).toString(), "none");
    flash.play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tv::test::evaluate(page, suspended).toBool(); }, 5000));
    EXPECT_EQ(tv::test::evaluate(page, playButton).toString(), "none");
}

} // namespace
