/*
 * Carries one command per connection between programs over a local socket named after an
 * application and topic. The client frames the command as a 4-byte big-endian length followed by
 * its UTF-8 bytes, then blocks until the word "accepted" arrives or its deadline passes. The
 * server refuses peers of other users and caps how many connections may wait for their command. It
 * reads exactly one framed command per connection, runs the handler, and only then writes the
 * answer. m_waiting is shared by acceptConnections, the per-socket timer, the destroyed hook and
 * readCommand; whichever removes a socket first decides its fate.
 */
#include "platform/link.h"

#include "platform/runtime.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace tv::link {

namespace {

// A request is the command's UTF-8 bytes behind their length (4 bytes, big-endian); the
// answer is the word below. Lists of a few thousand entries fit easily under the bound.
constexpr QByteArrayView kAccepted = "accepted";
// 16 * 1024 * 1024 is 16777216 bytes; a header announcing more drops the connection before any
// body is read.
constexpr quint32 kMaxCommandBytes = 16 * 1024 * 1024;
constexpr qsizetype kLengthBytes = 4;

QByteArray frame(const QString &command)
{
    const QByteArray text = command.toUtf8();
    QByteArray request(kLengthBytes, Qt::Uninitialized);
    // The length counts UTF-8 bytes, not characters: "ab" gives the bytes 00 00 00 02 'a' 'b'.
    qToBigEndian(static_cast<quint32>(text.size()), request.data());
    return request + text;
}

} // namespace

QString field(const QString &text)
{
    QString escaped = text;
    // "%" must be escaped before "@", or the "%" of each "%40" would turn into "%2540"; "a@%"
    // becomes "a%40%25".
    escaped.replace(u'%', QLatin1String("%25"));
    escaped.replace(u'@', QLatin1String("%40"));
    return escaped;
}

QString fieldText(const QString &field)
{
    QString text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Near the end, mid yields fewer than 3 characters, so no escape matches there. "%2540"
        // decodes to "%40" because the "40" after "%25" is copied as plain text.
        const QStringView rest = QStringView(field).mid(i, 3);
        if (rest == QLatin1String("%25") || rest == QLatin1String("%40")) {
            text += rest == QLatin1String("%25") ? u'%' : u'@';
            i += 2;
        } else {
            text += field.at(i);
        }
    }
    return text;
}

QString socketPath(const QString &application, const QString &topic)
{
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return {};
    return dir + '/' + application + '.' + topic + QStringLiteral(".link");
}

bool execute(const QString &application, const QString &topic, const QString &command,
             int timeoutMs)
{
    const QString path = socketPath(application, topic);
    if (path.isEmpty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    // All waits draw on one deadline, so connecting, writing and reading together take at most
    // timeoutMs.
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(frame(command));
    QByteArray answer;
    // Pending bytes are written out before reading. The answer may arrive in pieces and is
    // accumulated until it is as long as the accept word. The server closes right after answering,
    // so waitForReadyRead then fails and the loop ends.
    while (answer.size() < kAccepted.size()) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        else if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
        if (deadline.hasExpired())
            break;
    }
    return answer.startsWith(kAccepted.toByteArray());
}

bool peerIsSameUser(qintptr socketDescriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    // The size check rejects a reply the kernel did not fill completely.
    return size == sizeof peer && peer.uid == ::getuid();
}

Server::Server(QString application, QString topic, Handler handler, QObject *parent)
    : QObject(parent),
      m_application(std::move(application)),
      m_topic(std::move(topic)),
      m_handler(std::move(handler))
{
}

Server::~Server()
{
    close();
}

bool Server::listen()
{
    // Closing first makes a repeated listen replace the earlier server rather than leak it.
    close();
    const QString path = socketPath(m_application, m_topic);
    if (path.isEmpty())
        return false;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind would make listen fail.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &Server::acceptConnections);
    m_server = server;
    return true;
}

void Server::close()
{
    if (m_server) {
        m_server->close();
        delete m_server.data();
    }
}

bool Server::isListening() const
{
    return m_server && m_server->isListening();
}

void Server::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!peerIsSameUser(socket->socketDescriptor())
            || m_waiting.size() >= kMaxWaitingConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_waiting.insert(socket);
        // What follows the command is never read: the buffer holds one command at most.
        socket->setReadBufferSize(kLengthBytes + kMaxCommandBytes);
        // Every deletion path, whether abort, timeout or disconnect, ends here, so the set never
        // keeps a deleted socket.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_waiting.remove(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        // A client that has not sent its whole command in time is dropped; the timer goes
        // with the socket.
        QTimer::singleShot(kCommandDeadlineMs, socket, [this, socket] {
            // After readCommand has taken the command, remove returns false and the timer leaves
            // the socket alone.
            if (m_waiting.remove(socket)) {
                socket->abort();
                socket->deleteLater();
            }
        });
        // Bytes may have arrived before readyRead was connected.
        if (socket->bytesAvailable() > 0)
            readCommand(socket);
    }
}

void Server::readCommand(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kLengthBytes)
        return;
    // peek leaves the header in place, so an incomplete command is parsed again from the start on
    // the next readyRead.
    const quint32 length = qFromBigEndian<quint32>(socket->peek(kLengthBytes).constData());
    if (length > kMaxCommandBytes) {
        m_waiting.remove(socket);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + qint64(length))
        return;
    socket->skip(kLengthBytes);
    const QString command = QString::fromUtf8(socket->read(length));
    // One command per connection: later bytes are not read.
    socket->disconnect(this);
    m_waiting.remove(socket);

    // The handler may run events for a long time; the socket may go away meanwhile.
    const QPointer<QLocalSocket> guard(socket);
    m_handler(command);
    // Writing the answer only after the handler returns means a client's true result says the
    // command has run.
    if (guard && guard->state() == QLocalSocket::ConnectedState) {
        guard->write(kAccepted.data(), kAccepted.size());
        guard->flush();
        guard->disconnectFromServer();
    }
}

} // namespace tv::link
