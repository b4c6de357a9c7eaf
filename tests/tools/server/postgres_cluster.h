#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL 15 cluster of the test's own: initdb into a temporary folder, served by pg_ctl
// on a Unix socket in that folder and on a free loopback TCP port, stopped and removed with
// the object. initdb
// and postgres refuse to run as root, so as root they run as the `postgres` system user, in
// folders it owns.
//
//   tv::test::PostgresCluster pg;
//   ASSERT_TRUE(pg.isRunning()) << qPrintable(pg.error());
//   ... "--database", pg.uri() ...
namespace tv::test {

class PostgresCluster
{
public:
    PostgresCluster();  // initdb, start, and a database "toviread"
    ~PostgresCluster(); // stops the server

    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    // postgresql:///toviread?host=SOCKET_FOLDER&user=postgres
    QString uri() const;
    // postgresql://postgres@127.0.0.1:PORT/toviread
    QString tcpUri() const;

    // Makes another, empty database; its URI over the socket, or "" with error().
    QString createDatabase(const QString &name);

    // Stops the server (immediate shutdown, as when its machine goes away) and starts it again
    // on the same folder; false with error() on failure.
    bool stop();
    bool start();

private:
    // Runs one of PostgreSQL's programs (as `postgres` when this is root); its output, or
    // nothing with m_error set.
    bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_temp;
    QString m_data;
    QString m_socket;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};

} // namespace tv::test
