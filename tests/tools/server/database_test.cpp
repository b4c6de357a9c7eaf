// The client server's database on both engines: the schema made from an empty database and
// migrated from the previous version, users imported from a users file and added from the
// command line, sessions that outlive a server, and a database that cannot be reached when the
// server starts.
#include "tests/tools/server/postgres_cluster.h"
#include "tests/support/raw_http.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"
#include "tools/server/database.h"
#include "tools/server/schema.h"
#include "tools/server/users.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tv::test::DataFolder;
using tv::test::PostgresCluster;
using tv::test::ReferenceServer;
using tv::test::sendRaw;

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// toviread-server with these arguments and standard input, to its end.
ProgramRun runServer(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(tv::test::binDir() + "/toviread-server", arguments);
    ProgramRun run;
    if (!process.waitForStarted(20000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = "no end within 60 s";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray login(const ReferenceServer &server, const QString &id, const QString &password)
{
    return sendRaw(server.clientBase(), "POST",
                   "//login.jsp?keynumber=" + QUrl::toPercentEncoding(id) + "&pass="
                       + QUrl::toPercentEncoding(password) + "&clientType=0")
        .body;
}

// One engine: SQLite in a temporary folder, or the test's own PostgreSQL over its Unix socket
// or over TCP.
class DatabaseTest : public ::testing::TestWithParam<const char *>
{
protected:
    static void SetUpTestSuite() { s_postgres = std::make_unique<PostgresCluster>(); }
    static void TearDownTestSuite() { s_postgres.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_data.error().isEmpty()) << qPrintable(m_data.error());
        if (isPostgres()) {
            ASSERT_TRUE(s_postgres->isRunning()) << qPrintable(s_postgres->error());
            ASSERT_TRUE(emptyPostgres());
        }
    }

    bool isPostgres() const { return QByteArray(GetParam()).startsWith("postgresql"); }
    QString uri() const
    {
        if (QByteArray(GetParam()) == "postgresql-tcp")
            return s_postgres->tcpUri();
        return isPostgres() ? s_postgres->uri() : "sqlite:" + m_folder.filePath("server.db");
    }
    tv::server::DatabaseTarget target() const { return *tv::server::parseDatabaseTarget(uri()); }

    // Every test of the suite starts from an empty database.
    bool emptyPostgres() const
    {
        auto database = tv::server::Database::open(target(), 1);
        if (!database) {
            ADD_FAILURE() << database.error();
            return false;
        }
        auto dropped = (*database)->run<bool>([](QSqlDatabase &db) -> tv::Result<bool> {
            for (const char *table : {"schema_version", "users", "sessions", "counters",
                                      "login_windows"}) {
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table))))
                    return tv::failure(query.lastError().text());
            }
            return true;
        });
        if (!dropped)
            ADD_FAILURE() << dropped.error();
        return bool(dropped);
    }

    static inline std::unique_ptr<PostgresCluster> s_postgres;
    DataFolder m_data;
    QTemporaryDir m_folder;
};

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest,
                         ::testing::Values("sqlite", "postgresql", "postgresql-tcp"));

TEST_P(DatabaseTest, SchemaIsMadeFromEmptyAndMigratedFromThePreviousVersion)
{
    // The previous version (users and sessions, no login counts) with a user and a session.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(isPostgres() ? "QPSQL" : "QSQLITE", "old");
        const auto t = target();
        if (isPostgres()) {
            db.setHostName(t.host);
            db.setPort(t.port);
            db.setDatabaseName(t.name);
            db.setUserName(t.user);
        } else {
            db.setDatabaseName(t.file);
        }
        ASSERT_TRUE(db.open()) << qPrintable(db.lastError().text());
        const auto version = tv::server::migrate(db, 1);
        ASSERT_TRUE(version) << version.error();
        EXPECT_EQ(*version, 1);
        EXPECT_FALSE(db.tables().contains("login_windows"));
        {
            const QString record = tv::server::userLine("old", "timer").section(' ', 1);
            QSqlQuery insert(db);
            ASSERT_TRUE(insert.prepare("INSERT INTO users (id, record) VALUES (?, ?)"));
            insert.addBindValue("old");
            insert.addBindValue(record);
            ASSERT_TRUE(insert.exec());
            ASSERT_TRUE(insert.prepare("INSERT INTO sessions (user_id, number, opened_ms) VALUES (?, ?, ?)"));
            insert.addBindValue("held");
            insert.addBindValue(7);
            insert.addBindValue(QDateTime::currentMSecsSinceEpoch());
            ASSERT_TRUE(insert.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("old");

    // The server migrates it at its start; what was there stays.
    const ReferenceServer server(m_data.path(), {"--database", uri()});
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());
    EXPECT_GT(login(server, "old", "timer").toInt(), 1000);
    EXPECT_EQ(login(server, "old", "timer"), "-2");
    // The data folder's users file is followed as before.
    EXPECT_GT(login(server, tv::test::kDemoUser, tv::test::kDemoPassword).toInt(), 0);

    // An empty database is made at once; a server at the current version migrates nothing.
    for (int round = 0; round < 2; ++round) {
        auto database = tv::server::Database::open(target(), 1);
        ASSERT_TRUE(database) << database.error();
        const auto version = (*database)->run<int>(
            [](QSqlDatabase &db) { return tv::server::schemaVersion(db); });
        ASSERT_TRUE(version) << version.error();
        EXPECT_EQ(*version, tv::server::kSchemaVersion);
        ASSERT_TRUE(emptyPostgres() || !isPostgres());
        if (!isPostgres()) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(target().file + suffix);
        }
    }
}

TEST_P(DatabaseTest, UsersAreImportedAndAddedFromTheCommandLine)
{
    // A users file as earlier servers kept it: hash lines stored as they are.
    const QString kid = tv::server::userLine("kid", "abc");
    const QString grandma = tv::server::userLine(QString::fromUtf8("奶奶"), "p@ss word");
    QFile file(m_folder.filePath("users.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("# imported\n" + kid + "\n\n" + grandma + "\n").toUtf8());
    file.close();
    ProgramRun run = runServer({"--database", uri(), "--import-users", file.fileName()});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("2 users imported")) << run.out.constData();

    // --add-user reads the password from standard input; a second one replaces it.
    run = runServer({"--database", uri(), "--add-user", "new"}, "first\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    run = runServer({"--database", uri(), "--add-user", "new"}, "second\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Refused: 2 for what was asked wrongly, 1 for what could not be done; each ends at once.
    const struct
    {
        QStringList arguments;
        QByteArray input;
        int exitCode;
    } refused[] = {
        {{"--database", uri(), "--add-user", "with blank"}, "x\n", 2},
        {{"--database", uri(), "--add-user", "nopassword"}, "", 2},
        {{"--database", uri(), "--import-users", m_folder.filePath("missing.txt")}, "", 1},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(qPrintable(r.arguments.join(' ')));
        run = runServer(r.arguments, r.input);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err.constData();
        EXPECT_FALSE(run.err.isEmpty());
    }

    const ReferenceServer server(m_data.path(), {"--database", uri(), "--login-hold", "0"});
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());
    const struct
    {
        QString id;
        QString password;
        bool accepted;
    } logins[] = {
        {"kid", "abc", true},
        {QString::fromUtf8("奶奶"), "p@ss word", true},
        {"new", "second", true},
        {"new", "first", false},
        {"with blank", "x", false},
        {"nopassword", "", false},
    };
    for (const auto &l : logins) {
        SCOPED_TRACE(qPrintable(l.id + " " + l.password));
        EXPECT_EQ(login(server, l.id, l.password).toInt() > 0, l.accepted);
    }

    // The stored record is PBKDF2-SHA256 with a salt of its own; no password in it.
    auto database = tv::server::Database::open(target(), 1);
    ASSERT_TRUE(database) << database.error();
    const auto record = (*database)->run<QString>([](QSqlDatabase &db) -> tv::Result<QString> {
        auto query = tv::server::execute(db, "SELECT record FROM users WHERE id = ?", {"new"});
        if (!query || !query->next())
            return tv::failure(std::string("no record"));
        return query->value(0).toString();
    });
    ASSERT_TRUE(record) << record.error();
    const QStringList fields = record->split(' ');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[0], "pbkdf2-sha256");
    EXPECT_EQ(QByteArray::fromHex(fields[2].toLatin1()).size(), 16);
    EXPECT_FALSE(record->contains("second"));
    EXPECT_TRUE(tv::server::passwordMatches(*record, "second"));
}

TEST_P(DatabaseTest, ASessionOutlivesItsServer)
{
    auto server = std::make_unique<ReferenceServer>(m_data.path(), QStringList{"--database", uri()});
    ASSERT_TRUE(server->isRunning()) << qPrintable(server->error());
    EXPECT_GT(login(*server, "demo", "tovi2026").toInt(), 0);
    server = std::make_unique<ReferenceServer>(m_data.path(), QStringList{"--database", uri()});
    ASSERT_TRUE(server->isRunning()) << qPrintable(server->error());
    EXPECT_EQ(login(*server, "demo", "tovi2026"), "-2");
    EXPECT_EQ(sendRaw(server->clientBase(), "POST", "//exit.jsp?userType=0&keynumber=demo%20&pass=tovi2026").body,
              "1");
    EXPECT_GT(login(*server, "demo", "tovi2026").toInt(), 0);
}

// The operator's database text, in libpq's URI forms or as a SQLite file.
TEST(DatabaseTarget, ParsesLibpqUrisAndSqliteFiles)
{
    using Kind = tv::server::DatabaseTarget::Kind;
    const struct
    {
        QString text;
        bool valid;
        Kind kind;
        QString host;
        int port;
        QString name;
        QString user;
        QString password;
        QString file;
    } cases[] = {
        {"postgresql://tovi@db.example:5433/toviread", true, Kind::Postgres, "db.example", 5433,
         "toviread", "tovi", "", ""},
        {"postgres://tovi:s%40cret@10.0.0.5/toviread?sslmode=require", true, Kind::Postgres,
         "10.0.0.5", -1, "toviread", "tovi", "s@cret", ""},
        {"postgresql:///toviread?host=/run/postgresql&port=5432", true, Kind::Postgres,
         "/run/postgresql", 5432, "toviread", "", "", ""},
        {"postgresql://%2Frun%2Fpostgresql/toviread", true, Kind::Postgres, "/run/postgresql", -1,
         "toviread", "", "", ""},
        {"postgresql://tovi@[::1]:5432/toviread", true, Kind::Postgres, "::1", 5432, "toviread",
         "tovi", "", ""},
        {"postgresql:///toviread?host=/run/postgresql&port=x", false, {}, {}, 0, {}, {}, {}, {}},
        {"postgresql:///toviread?options=-c%20x", false, {}, {}, 0, {}, {}, {}, {}},
        {"postgresql:///toviread?sslmode=require;host=evil", false, {}, {}, 0, {}, {}, {}, {}},
        {"sqlite:/var/lib/toviread-server/server.db", true, Kind::Sqlite, {}, 0, {}, {}, {},
         "/var/lib/toviread-server/server.db"},
        {"sqlite:///srv/a.db", true, Kind::Sqlite, {}, 0, {}, {}, {}, "/srv/a.db"},
        {"sqlite:", false, {}, {}, 0, {}, {}, {}, {}},
        {"mysql://x/y", false, {}, {}, 0, {}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        const auto target = tv::server::parseDatabaseTarget(c.text);
        ASSERT_EQ(bool(target), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(target->kind, c.kind);
        if (c.kind == Kind::Sqlite) {
            EXPECT_EQ(target->file, c.file);
            continue;
        }
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->name, c.name);
        EXPECT_EQ(target->user, c.user);
        EXPECT_EQ(target->password, c.password);
        EXPECT_FALSE(target->describe().contains("s@cret"));
        EXPECT_TRUE(target->options.contains("connect_timeout=5"));
    }
}

// The default database is a SQLite file in the data folder; nothing is needed for it.
TEST(DefaultDatabase, IsAFileInTheDataFolder)
{
    const DataFolder data;
    ASSERT_TRUE(data.error().isEmpty()) << qPrintable(data.error());
    const ReferenceServer server(data.path());
    ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());
    EXPECT_GT(login(server, "demo", "tovi2026").toInt(), 0);
    // It holds the password hashes: its owner's alone.
    for (const char *file : {"/toviread-server.db", "/toviread-server.db-wal"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(tv::test::fileMode(data.path() + file), 0600);
    }
    EXPECT_EQ(sendRaw(server.clientBase(), "GET", "/healthz").status, 200);
}

// A database that cannot be reached at the start: a clear message and exit code 1.
TEST(DatabaseDown, AtTheStartTheServerSaysSoAndEnds)
{
    const DataFolder data(false);
    PostgresCluster postgres;
    ASSERT_TRUE(postgres.isRunning()) << qPrintable(postgres.error());
    ASSERT_TRUE(postgres.stop()) << qPrintable(postgres.error());
    const struct
    {
        QString database;
        QByteArray message;
    } cases[] = {
        {postgres.uri(), "cannot open the postgresql database \"toviread\""},
        {"postgresql://nobody@127.0.0.1:" + QString::number(tv::test::closedPort()) + "/toviread",
         "cannot open the postgresql database \"toviread\""},
        {"sqlite:/proc/no-such-folder/server.db", "cannot"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.database));
        const ProgramRun run = runServer({"--data", data.path(), "--database", c.database});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.startsWith("toviread-server: ")) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // A URI that is not one is a usage error.
    EXPECT_EQ(runServer({"--data", data.path(), "--database", "mysql://x/y"}).exitCode, 2);
    // The environment names the database as --database does.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVIREAD_DATABASE", postgres.uri());
    process.setProcessEnvironment(env);
    process.start(tv::test::binDir() + "/toviread-server", {"--data", data.path()});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("postgresql")) ;
}

} // namespace
