#include "tools/server/database.h"

#include "tools/server/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace tv::server {

namespace {

// How long a SQLite statement waits for another connection's (or process's) write to end.
constexpr int kSqliteBusyMs = 10000;

QString driverName(const DatabaseTarget &target)
{
    return target.kind == DatabaseTarget::Kind::Sqlite ? QStringLiteral("QSQLITE")
                                                       : QStringLiteral("QPSQL");
}

Result<void> connect(QSqlDatabase &db, const DatabaseTarget &target)
{
    if (target.kind == DatabaseTarget::Kind::Sqlite) {
        if (!QDir().mkpath(QFileInfo(target.file).absolutePath()))
            return failure(QStringLiteral("cannot make the folder of ") + target.file);
        // The file holds the password hashes: its owner's alone. SQLite gives its -wal and
        // -shm files the same mode.
        const int fd = ::open(QFile::encodeName(target.file).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
        db.setDatabaseName(target.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyMs));
    } else {
        db.setHostName(target.host);
        if (target.port > 0)
            db.setPort(target.port);
        db.setDatabaseName(target.name);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setConnectOptions(target.options);
    }
    if (!db.open())
        return failure(QStringLiteral("cannot open the %1: %2")
                           .arg(target.describe(), db.lastError().text().trimmed()));
    if (target.kind == DatabaseTarget::Kind::Sqlite) {
        // WAL: readers go on while one connection writes; NORMAL is durable across a crash of
        // the process, which is what a killed server needs.
        for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
            if (auto done = execute(db, QLatin1String(pragma)); !done) {
                db.close();
                return failure(done.error());
            }
        }
    }
    return {};
}

} // namespace

Result<QSqlQuery> execute(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (values.isEmpty()) {
        // PostgreSQL prepares no schema statements; a statement without values has nothing
        // to bind.
        if (!query.exec(sql))
            return failure(QStringLiteral("\"%1\" failed: %2").arg(sql, query.lastError().text()));
        return query;
    }
    if (!query.prepare(sql))
        return failure(QStringLiteral("cannot prepare \"%1\": %2").arg(sql, query.lastError().text()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failure(QStringLiteral("\"%1\" failed: %2").arg(sql, query.lastError().text()));
    return query;
}

namespace {

bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

} // namespace

Result<void> beginTransaction(QSqlDatabase &db)
{
    if (!isSqlite(db)) {
        if (!db.transaction())
            return failure(QStringLiteral("cannot begin a transaction: ") + db.lastError().text());
        return {};
    }
    if (auto begun = execute(db, QStringLiteral("BEGIN IMMEDIATE")); !begun)
        return failure(begun.error());
    return {};
}

Result<void> commitTransaction(QSqlDatabase &db)
{
    if (!isSqlite(db)) {
        if (!db.commit())
            return failure(QStringLiteral("cannot commit: ") + db.lastError().text());
        return {};
    }
    if (auto done = execute(db, QStringLiteral("COMMIT")); !done)
        return failure(done.error());
    return {};
}

void rollbackTransaction(QSqlDatabase &db)
{
    if (!isSqlite(db))
        db.rollback();
    else
        (void)execute(db, QStringLiteral("ROLLBACK"));
}

Result<std::unique_ptr<Database>> Database::open(const DatabaseTarget &target, int connections)
{
    // Asked here, before the connection threads start: Qt SQL registers its clean-up on the
    // first use of its driver table without a lock, and threads racing to that first use
    // register it twice, which spins forever when the program ends.
    if (!QSqlDatabase::isDriverAvailable(driverName(target)))
        return failure(QStringLiteral("no Qt SQL driver %1 for the %2")
                           .arg(driverName(target), target.describe()));
    std::unique_ptr<Database> database(new Database(target, connections));
    // The first connection also proves the database answers at all.
    Result<int> version = database->run<int>([&](QSqlDatabase &db) { return migrate(db); });
    if (!version)
        return failure(version.error());
    return database;
}

Database::Database(DatabaseTarget target, int connections) : m_target(std::move(target))
{
    for (int i = 0; i < std::max(1, connections); ++i)
        m_threads.emplace_back([this, i] { serve(i); });
}

Database::~Database()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool Database::answers()
{
    return bool(run<bool>([](QSqlDatabase &db) -> Result<bool> {
        if (auto done = execute(db, QStringLiteral("SELECT 1")); !done)
            return failure(done.error());
        return true;
    }));
}

void Database::runOnConnection(const Job &job)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        const std::lock_guard lock(m_mutex);
        m_queue.emplace_back(&job, &done);
    }
    m_wake.notify_one();
    finished.wait();
}

void Database::serve(int index)
{
    const QString name = QStringLiteral("toviread-%1-%2")
                             .arg(quintptr(this), 0, 16)
                             .arg(index);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(m_target), name);
        for (;;) {
            std::pair<const Job *, std::promise<void> *> next;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    break;
                next = m_queue.front();
                m_queue.pop_front();
            }
            // A connection open from before may have been lost meanwhile (the database
            // restarted): work it fails runs once more on a fresh one.
            const bool wasOpen = db.isOpen();
            for (int attempt = 0; attempt < (wasOpen ? 2 : 1); ++attempt) {
                QString why;
                if (!db.isOpen()) {
                    if (const Result<void> opened = connect(db, m_target); !opened)
                        why = QString::fromStdString(opened.error());
                }
                if ((*next.first)(db.isOpen() ? &db : nullptr, why))
                    break;
                if (!db.isOpen())
                    break;
                db.close(); // opened afresh for what comes next
            }
            next.second->set_value();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace tv::server
