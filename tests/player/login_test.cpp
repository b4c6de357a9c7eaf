/*
 * Drives the player's login window against controlled servers. LoginAnswerServer runs a
 * cpp-httplib server on a loopback thread that answers every POST to login.jsp with a fixed text.
 * The window is pointed at it through TOVIREAD_CLIENT_SERVER, or at a closed port. Tests type
 * through typeLogin and then check the loginAccepted signal, the message boxes that
 * MessageBoxCloser records, the requests the fixture server logs, and where focus lands. Further
 * tests cover the demo login into the catalog and the hover picture Image3.
 */
#include "controls/image_control.h"
#include "browser/browser.h"
#include "platform/settings.h"
#include "player/catalog/catalog_entry.h"
#include "player/catalog/frm_main.h"
#include "player/session/frm_client.h"
#include "player/session/frm_start.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using tv::test::PlayerEnvironment;

// A client server whose login answer the test chooses: a real HTTP server on loopback.
class LoginAnswerServer
{
public:
    // Routes are registered before binding. bind_to_any_port picks a free port, and listening runs
    // on its own thread. The loop spins until the server runs, so no test request can arrive
    // before it listens. The route pattern accepts one or more leading slashes, for example
    // "//login.jsp".
    explicit LoginAnswerServer(std::string answer) : m_answer(std::move(answer))
    {
        m_server.Post(R"(/+login\.jsp)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_answer, "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    // stop must come first; otherwise listen_after_bind never returns and join blocks forever.
    ~LoginAnswerServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    std::string m_answer;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Types id and password and presses Enter in the password field.
void typeLogin(tv::frmClient &window, const QString &id, const QString &pw)
{
    window.txtUserID()->setText(id);
    window.txtPass()->setText(pw);
    // The tests rely on Return in the password field starting the login.
    QTest::keyClick(window.txtPass(), Qt::Key_Return);
}

TEST(Login, AnswersOfTheClientServer)
{
    struct Case
    {
        std::optional<std::string> answer; // none: no server listens at all
        bool accepted;
        QString message;
    };
    const Case cases[] = {
        {"1", true, ""},
        {" 5", true, ""},
        {"-2", false, "不能重复登录！"},
        {"0", false, "账号或密码错误！"},
        {"-1", false, "账号或密码错误！"},
        {"abc", false, "账号或密码错误！"},
        {"", false, "账号或密码错误！"},
        // No answer at all says nothing about the password.
        {std::nullopt, false, "无法连接服务器"},
    };
    for (const Case &c : cases) {
        PlayerEnvironment env(false);
        const std::string name = c.answer.value_or("(no server)");
        // A server exists only for cases with an answer; otherwise the base points at closedPort.
        std::optional<LoginAnswerServer> answers;
        if (c.answer)
            answers.emplace(*c.answer);
        const QString base = answers
            ? answers->base()
            : QStringLiteral("http://127.0.0.1:%1/").arg(tv::test::closedPort());
        // Set before the window is created and loaded, so the window reads this address.
        qputenv("TOVIREAD_CLIENT_SERVER", base.toUtf8());
        tv::Settings::setLauncherDir({});

        tv::test::MessageBoxCloser closer;
        // QPointer because an accepted window is expected to delete itself, which the isNull wait
        // checks; a rejected one is deleted by the test.
        QPointer<tv::frmClient> window = new tv::frmClient;
        // The spy is attached before load and show, so no emission is missed.
        QSignalSpy accepted(window.data(), &tv::frmClient::loginAccepted);
        window->load();
        window->show();
        typeLogin(*window, "reader1", "secret");

        // Checked with no wait after typing, so the answer must be handled before the key click
        // returns.
        EXPECT_EQ(accepted.count(), c.accepted ? 1 : 0) << name;
        if (c.accepted) {
            EXPECT_EQ(accepted.at(0).at(0).toString(), "reader1");
            EXPECT_TRUE(closer.seen().isEmpty());
            EXPECT_TRUE(tv::test::waitUntil([&] { return window.isNull(); }, 2000));
        } else {
            ASSERT_EQ(closer.seen().size(), 1) << name;
            EXPECT_EQ(closer.seen().at(0).text, c.message);
            EXPECT_EQ(closer.seen().at(0).title, "提示");
            EXPECT_EQ(closer.seen().at(0).icon, QMessageBox::Critical);
            EXPECT_EQ(window->txtUserID()->text(), "reader1"); // the fields keep their text
            // A rejected window stays open, so the test must delete it before the next case.
            delete window.data();
        }
    }
}

TEST(Login, EmptyFieldsShowTheirMessageAndSendNothing)
{
    struct Case
    {
        QString id;
        QString pw;
        QString message;
        bool focusOnId;
    };
    const Case cases[] = {
        {"", "pw", "账号不能为空！", true},
        {"   ", "pw", "账号不能为空！", true},
        {"demo", "", "密码不能为空！", false},
        {"demo", "  ", "密码不能为空！", false},
    };
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    // The log is cleared per case, so requests() shows only this case's traffic; any request at
    // all fails the case.
    for (const Case &c : cases) {
        env.server()->clearLog();
        tv::test::MessageBoxCloser closer;
        tv::frmClient window;
        window.show();
        // Activated so that focus can actually move and the focus check can pass.
        window.activateWindow();
        typeLogin(window, c.id, c.pw);
        ASSERT_EQ(closer.seen().size(), 1);
        EXPECT_EQ(closer.seen().at(0).text, c.message);
        EXPECT_EQ(closer.seen().at(0).title, "提示");
        EXPECT_TRUE(env.server()->requests().isEmpty());
        // Focus must land on the field that was empty; whitespace-only text counts as empty, as
        // the "   " cases show.
        QWidget *expected = c.focusOnId ? static_cast<QWidget *>(window.txtUserID())
                                        : static_cast<QWidget *>(window.txtPass());
        EXPECT_TRUE(tv::test::waitUntil([&] { return window.focusWidget() == expected; }, 2000))
            << qPrintable(c.message);
    }
}

TEST(Login, DemoUserLogsInAndTheCatalogIsRegisteredAndAnnounced)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    tv::test::LinkRecorder launcher;

    {
        // Created, loaded and destroyed before the login window opens.
        tv::frmStart start; // fetches the notice picture and the greeting
        start.load();
    }
    std::unique_ptr<tv::frmMain> catalog;
    QPointer<tv::frmClient> window = new tv::frmClient;
    // enterCatalog fills catalog, so ASSERT_TRUE(catalog) below shows the login was accepted.
    QObject::connect(window, &tv::frmClient::loginAccepted,
                     [&](const QString &id, const QString &pw) {
                         tv::enterCatalog(catalog, id, pw);
                     });
    window->load();
    window->show();
    QTest::qWait(300);
    window->grab().save(tv::test::artifactsDir() + "/login-window.png");
    // The leading space must be trimmed: the launcher command and the login query both expect
    // plain "demo".
    typeLogin(*window, QString(" ") + tv::test::kDemoUser, tv::test::kDemoPassword);

    ASSERT_TRUE(catalog);
    // Format traced from the expectation: "enterMain@0@" then the trimmed id, then "@" and the
    // password.
    EXPECT_EQ(launcher.commands(),
              QStringList{QStringLiteral("enterMain@0@demo@") + tv::test::kDemoPassword});
    // The registration arrives as the browser's POST.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        for (const auto &r : env.server()->requests())
            if (r.path.endsWith("register.jsp"))
                return true;
        return false;
    }));
    QStringList paths;
    for (const auto &r : env.server()->requests()) {
        if (r.path.endsWith("login.jsp")) {
            EXPECT_EQ(r.path, "//login.jsp");
            EXPECT_EQ(r.query, "keynumber=demo&pass=***&clientType=0"); // logged without it
            EXPECT_EQ(r.method, "POST");
        }
        if (r.path.endsWith("register.jsp")) {
            EXPECT_EQ(r.path, "//register.jsp");
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "agentType=toviread");
        }
        paths.append(r.path);
    }
    EXPECT_TRUE(paths.contains("//login.jsp")) << qPrintable(paths.join(' '));
    EXPECT_TRUE(catalog->isVisible());
    // The tray must hold the catalog window after the login.
    EXPECT_EQ(tv::programValues().tray.registeredWindow(), catalog.get());
    // Wait for the page to show, then keep a picture of the catalog window.
    tv::test::waitUntil([&] { return catalog->WebBrowser1()->title().contains("童书"); });
    QTest::qWait(500);
    catalog->grab().save(tv::test::artifactsDir() + "/catalog-window.png");
}

// Image3 starts hidden, is shown by a mouse move over Image2, and is hidden again by a move over
// picNotice.
TEST(Login, ImageThreeAppearsOnlyAfterThePointerPassedTheButton)
{
    PlayerEnvironment env(false);
    tv::frmClient window;
    window.show();
    EXPECT_FALSE(window.Image3()->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window.Image2(), &move);
    EXPECT_TRUE(window.Image3()->isVisible());
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window.picNotice(), &away);
    EXPECT_FALSE(window.Image3()->isVisible());
}

} // namespace
