#pragma once

#include "platform/link.h"
#include "player/session/program_values.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

namespace tv {
class WebBrowser;
class frmMain;
}

namespace tv::test {

// Records the commands a launcher link receives. The link's server runs on a thread of its
// own, because the player's client blocks its thread until the command is accepted.
class LinkRecorder
{
public:
    LinkRecorder();
    ~LinkRecorder();
    QStringList commands() const;

private:
    mutable QMutex m_mutex;
    QStringList m_commands;
    QThread m_thread;
    std::unique_ptr<link::Server> m_server;
};

// A message box the test closed, as the user saw it.
struct SeenMessage
{
    QString title;
    QString text;
    int icon = 0;
};

// Closes every modal message box that appears while it lives and remembers what they said.
class MessageBoxCloser
{
public:
    MessageBoxCloser();
    ~MessageBoxCloser();
    QList<SeenMessage> seen() const { return m_seen; }

private:
    QList<SeenMessage> m_seen;
    std::unique_ptr<QObject> m_timerOwner;
};

// Runs a script in the browser's page and waits (up to 5 s) for its result.
QVariant evaluate(WebBrowser &browser, const QString &script);

// Loads a page that counts the clicks, right-button presses, context menus and Menu keys that
// reach it (script object `seen`), as one of the client server's, into the catalog window's
// browser; true once it is there.
bool loadCountingPage(frmMain &window);

// Everything a player window needs: a drive root, a private runtime folder for the link and
// instance locks, the reference servers with the demo data (or none), the settings pointing
// at them, and the program-wide values.
class PlayerEnvironment
{
public:
    explicit PlayerEnvironment(bool withServer = true);
    ~PlayerEnvironment();

    QString drive() const { return m_drive.path(); }
    ReferenceServer *server() const { return m_server.get(); }
    DataFolder &data() { return m_data; }

private:
    QTemporaryDir m_drive;
    QTemporaryDir m_runtime;
    DataFolder m_data;
    std::unique_ptr<ReferenceServer> m_server;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnv;
    std::unique_ptr<ProgramValues> m_values;

    void setEnv(const char *name, const QByteArray &value);
};


} // namespace tv::test
