// The player over https: its login and its web views trust what the programs trust (the
// system's authorities and CaFile), refuse any other certificate, and say so in the player's
// own words, never showing the address (it may carry the password).
#include "browser/browser.h"
#include "player/session/frm_client.h"
#include "tests/http/loopback_server.h"
#include "tests/player/player_fixture.h"
#include "tests/support/scoped_setting.h"
#include "tests/support/support.h"
#include "tests/support/test_ca.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

namespace {

using tv::test::evaluate;
using tv::test::LoopbackServer;
using tv::test::PlayerEnvironment;
using tv::test::ScopedSetting;
using tv::test::TestCa;
using tv::test::waitUntil;

constexpr char kPage[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>served</title>"
                         "</head><body>catalog</body></html>";

// A client server over TLS with a certificate of the test CA: "1" to every login, kPage
// to everything else.
std::unique_ptr<LoopbackServer> secureClientServer(const TestCa::Issued &issued)
{
    auto server = std::make_unique<LoopbackServer>(issued.certificateFile, issued.keyFile);
    server->server().Post(".*", [](const httplib::Request &req, httplib::Response &res) {
        if (req.path.find("login.jsp") != std::string::npos)
            res.set_content("1", "text/plain");
        else
            res.set_content(kPage, "text/html; charset=utf-8");
    });
    server->server().Get(".*", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(kPage, "text/html; charset=utf-8");
    });
    return server->start() ? std::move(server) : nullptr;
}

struct Certificates
{
    TestCa ca;
    TestCa::Issued valid = ca.issue("valid", {"IP:127.0.0.1", "DNS:localhost"});
    TestCa::Issued otherHost = ca.issue("other", {"DNS:other.example"});
    TestCa::Issued expired = ca.issue("expired", {"IP:127.0.0.1"}, TestCa::Validity::Expired);
};

TEST(SecureConnection, TheLoginSaysWhenTheServersCertificateIsRefused)
{
    Certificates made;
    ASSERT_TRUE(made.ca.error().isEmpty()) << qPrintable(made.ca.error());
    struct Case
    {
        const char *name;
        const TestCa::Issued &certificate;
        bool withCaFile;
        bool accepted;
    };
    const Case cases[] = {
        {"untrusted CA", made.valid, false, false},
        {"another host", made.otherHost, true, false},
        {"expired", made.expired, true, false},
        {"the CA in CaFile", made.valid, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayerEnvironment env(false);
        const auto server = secureClientServer(c.certificate);
        ASSERT_TRUE(server);
        const ScopedSetting client("TOVIREAD_CLIENT_SERVER", server->base());
        const ScopedSetting caFile("TOVIREAD_CA_FILE", c.withCaFile ? made.ca.caFile() : "");

        tv::test::MessageBoxCloser closer;
        QPointer<tv::frmClient> window = new tv::frmClient;
        QSignalSpy accepted(window.data(), &tv::frmClient::loginAccepted);
        window->show();
        window->txtUserID()->setText("reader1");
        window->txtPass()->setText("secret");
        QTest::keyClick(window->txtPass(), Qt::Key_Return);

        EXPECT_EQ(accepted.count(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_TRUE(closer.seen().isEmpty());
            continue;
        }
        ASSERT_EQ(closer.seen().size(), 1);
        EXPECT_EQ(closer.seen().at(0).text, "无法安全连接服务器");
        EXPECT_EQ(closer.seen().at(0).title, "提示");
        delete window.data();
    }
}

// Loads url into the browser and waits until the view has settled: the page itself or the
// view's own page for a failed load. That page is set after the flag and loads on its own
// time: it is there once its retry button is.
void navigateAndWait(tv::WebBrowser &browser, const QString &url)
{
    browser.navigate(url);
    waitUntil(
        [&] {
            return browser.title() == "served"
                || (browser.showsLoadFailure()
                    && evaluate(browser, "document.getElementById('retry') !== null").toBool());
        },
        20000);
}

QString shownText(tv::WebBrowser &browser)
{
    return evaluate(browser, "document.documentElement.outerHTML").toString();
}

TEST(SecureConnection, AWebViewTrustsCaFileAndShowsItsOwnPageForWhatItRefuses)
{
    Certificates made;
    ASSERT_TRUE(made.ca.error().isEmpty()) << qPrintable(made.ca.error());
    PlayerEnvironment env(false);
    const auto server = secureClientServer(made.valid);
    const auto otherHost = secureClientServer(made.otherHost);
    ASSERT_TRUE(server && otherHost);
    const QString page = server->base() + "register.jsp?keynumber=reader1&pass=secret";

    std::optional<ScopedSetting> caFile(std::in_place, "TOVIREAD_CA_FILE", QString());
    tv::WebBrowser browser(QUrl(server->base()));
    browser.resize(400, 300);
    browser.show();

    // Not trusted: the view's own page, with the reason and a retry, and no address on it.
    navigateAndWait(browser, page);
    ASSERT_TRUE(browser.showsLoadFailure());
    QString shown = shownText(browser);
    EXPECT_TRUE(shown.contains("无法安全连接服务器")) << qPrintable(shown);
    EXPECT_FALSE(shown.contains("pass=") || shown.contains("secret") || shown.contains("127.0.0.1"))
        << qPrintable(shown);
    EXPECT_FALSE(browser.url().toString().contains("secret"));
    for (const QWebEngineHistoryItem &item : browser.history()->items())
        EXPECT_FALSE(item.url().toString().contains("secret")) << qPrintable(item.url().toString());

    // With the CA in CaFile the retry button loads the failed address again, and it is trusted.
    caFile.emplace("TOVIREAD_CA_FILE", made.ca.caFile());
    evaluate(browser, "document.getElementById('retry').click()");
    EXPECT_TRUE(waitUntil([&] { return browser.title() == "served"; }, 20000))
        << qPrintable(browser.title());
    EXPECT_FALSE(browser.showsLoadFailure());
    // The history goes once the load has finished, which may come after the title.
    EXPECT_TRUE(waitUntil([&] { return browser.history()->count() <= 1; }, 5000))
        << browser.history()->count();

    // Another host's certificate stays refused, CaFile or not.
    tv::WebBrowser other(QUrl(otherHost->base()));
    other.show();
    navigateAndWait(other, otherHost->base() + "page.html");
    EXPECT_TRUE(other.showsLoadFailure());
    EXPECT_TRUE(shownText(other).contains("无法安全连接服务器"));

    // No server at all: the view's own page with the other reason.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(tv::test::closedPort());
    tv::WebBrowser nothing{QUrl(closed)};
    nothing.show();
    navigateAndWait(nothing, closed + "page.html");
    EXPECT_TRUE(nothing.showsLoadFailure());
    shown = shownText(nothing);
    EXPECT_TRUE(shown.contains("无法连接服务器")) << qPrintable(shown);
    EXPECT_FALSE(shown.contains("127.0.0.1")) << qPrintable(shown);
}

} // namespace
