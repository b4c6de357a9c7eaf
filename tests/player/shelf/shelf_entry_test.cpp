// The way into the offline shelf: the login window's button "离线书架", and a login whose client
// server cannot be reached, each lead to the shelf; closing the shelf comes back to the login.
#include "controls/image_control.h"
#include "platform/settings.h"
#include "player/session/frm_client.h"
#include "player/session/program_values.h"
#include "player/shelf/frm_shelf.h"
#include "player/shelf/shelf_entry.h"
#include "player/shelf/shelf_files.h"
#include "player/shelf/shelf_tile.h"
#include "platform/store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tv::test {
namespace {

// Two rounds show that the shelf can be entered again after it was closed. Each time, the login
// window is hidden and the tray's registered window follows whichever window is shown.
TEST(ShelfEntry, TheLoginButtonOpensTheShelfAndClosingItShowsTheLoginAgain)
{
    PlayerEnvironment env(false);
    const Store store = Store::current();
    ASSERT_TRUE(store.createFolders());
    // QPointer tracks the login window, since WA_DeleteOnClose lets it delete itself when it is
    // closed.
    QPointer<frmClient> login = new frmClient;
    login->setAttribute(Qt::WA_DeleteOnClose);
    std::unique_ptr<shelf::frmShelf> shelf;
    // enterShelf fills shelf in the first round and is handed the same pointer in the second.
    QObject::connect(login, &frmClient::offlineShelfRequested,
                     [&] { shelf::enterShelf(shelf, *login); });
    login->load();
    login->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::mouseClick(login->btnOfflineShelf(), Qt::LeftButton);
        ASSERT_TRUE(shelf);
        // waitUntil polls, since windows may show or hide after the click has returned.
        EXPECT_TRUE(waitUntil([&] { return shelf->isVisible() && !login->isVisible(); }));
        EXPECT_TRUE(shelf->tiles().isEmpty()) << "nothing downloaded yet";
        EXPECT_EQ(programValues().tray.registeredWindow(), shelf.get());
        QTest::mouseClick(shelf->imgCloseMove(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !shelf->isVisible() && login->isVisible(); }));
        EXPECT_EQ(programValues().tray.registeredWindow(), login.data());
    }
    // If the login window was already deleted, data() is null and the delete does nothing.
    delete login.data();
}

TEST(ShelfEntry, ALoginThatCannotReachTheServerSaysSoThenAsksForTheShelf)
{
    PlayerEnvironment env(false);
    // closedPort gives a port no server listens on, and the environment variable points the client
    // server there.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
    qputenv("TOVIREAD_CLIENT_SERVER", refused.toUtf8());
    Settings::setLauncherDir({});

    // The closer records message boxes and closes them, so login() does not block; exactly one
    // message must appear.
    MessageBoxCloser closer;
    QPointer<frmClient> login = new frmClient;
    QSignalSpy shelfAsked(login.data(), &frmClient::offlineShelfRequested);
    QSignalSpy accepted(login.data(), &frmClient::loginAccepted);
    login->load();
    login->show();
    login->txtUserID()->setText("reader1");
    login->txtPass()->setText("secret");
    login->login();

    ASSERT_EQ(closer.seen().size(), 1);
    EXPECT_EQ(closer.seen().at(0).text, QStringLiteral("无法连接服务器"));
    // The shelf is requested once, after the message, and loginAccepted never fires.
    EXPECT_EQ(shelfAsked.count(), 1) << "after the message";
    EXPECT_EQ(accepted.count(), 0);
    delete login.data();
}

} // namespace
} // namespace tv::test
