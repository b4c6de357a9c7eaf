#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The link between the programs (on Windows a DDE conversation): a local socket named after
// the application and the topic, in the user's private runtime folder. A client sends one
// command string per connection; the server runs the command and only then answers that it
// was accepted. Connections from other users are refused, and so are connections that keep
// the server waiting for their command.
namespace tv::link {

// The launcher's link: application "toviread", topic "frmupdate".
inline constexpr auto kLauncherApplication = "toviread";
inline constexpr auto kLauncherTopic = "frmupdate";

// How long a client waits for the answer (the link time-out of 50 tenths of a second).
inline constexpr int kTimeoutMs = 5000;
// How long the server waits for a connection's command before it drops the connection, and
// how many connections may wait for their command at once (further ones are dropped at once).
inline constexpr int kCommandDeadlineMs = kTimeoutMs;
inline constexpr int kMaxWaitingConnections = 32;

// A command's fields are separated by "@". A field that carries what a user typed (user id,
// password) is sent as field(text): "%" becomes "%25" and "@" "%40", so the text cannot shift
// the fields after it; the receiver reads it back with fieldText. fieldText turns only those
// two escapes back and leaves any other "%" as it stands.
QString field(const QString &text);
QString fieldText(const QString &field);

// The socket path of a link; empty when the user has no private runtime folder.
QString socketPath(const QString &application, const QString &topic);

// Sends command and waits, blocking the thread, at most timeoutMs for the server to accept
// it. True when it was accepted; false when no server answered in time.
bool execute(const QString &application, const QString &topic, const QString &command,
             int timeoutMs = kTimeoutMs);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

// The server end. Each command runs the handler on the thread of the server's event loop;
// the handler may itself run events, so further commands can arrive inside it.
class Server : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &command)>;

    Server(QString application, QString topic, Handler handler, QObject *parent = nullptr);
    ~Server() override;

    // Starts listening; a socket file left by an ended server is replaced, so call this only
    // while holding the program's instance lock. True when listening.
    bool listen();
    void close();
    bool isListening() const;

private:
    void acceptConnections();
    void readCommand(QLocalSocket *socket);

    QString m_application;
    QString m_topic;
    Handler m_handler;
    QPointer<QLocalServer> m_server;
    // The connections whose command has not arrived yet.
    QSet<QLocalSocket *> m_waiting;
};

} // namespace tv::link
