#include "tools/server/schema.h"

#include "tools/server/database.h"

#include <QStringList>

namespace tv::server {

namespace {

// Migration N is kMigrations[N - 1]. Only ever append: a database keeps the migrations it
// has run. SQL common to SQLite and PostgreSQL.
const QList<QStringList> kMigrations = {
    {
        QStringLiteral("CREATE TABLE users (id TEXT PRIMARY KEY, record TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE sessions (user_id TEXT PRIMARY KEY, number BIGINT NOT NULL, "
                       "opened_ms BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL)"),
        QStringLiteral("INSERT INTO counters (name, value) VALUES ('session', 1000)"),
    },
    {
        QStringLiteral("CREATE TABLE login_windows (scope TEXT NOT NULL, key TEXT NOT NULL, "
                       "start_ms BIGINT NOT NULL, attempts INTEGER NOT NULL, "
                       "PRIMARY KEY (scope, key))"),
        QStringLiteral("CREATE INDEX login_windows_start ON login_windows (start_ms)"),
    },
};

Result<void> createVersionTable(QSqlDatabase &db)
{
    // Two servers starting at once may both create it; the second one's failure is harmless
    // when the table is there afterwards.
    if (!db.tables().contains(QStringLiteral("schema_version"))) {
        auto created = execute(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version "
                                                  "(id INTEGER PRIMARY KEY CHECK (id = 1), "
                                                  "version INTEGER NOT NULL)"));
        if (!created && !db.tables().contains(QStringLiteral("schema_version")))
            return failure(created.error());
    }
    auto row = execute(db, QStringLiteral("INSERT INTO schema_version (id, version) VALUES (1, 0) "
                                          "ON CONFLICT (id) DO NOTHING"));
    if (!row)
        return failure(row.error());
    return {};
}

// Runs migration `number` unless another server has run it meanwhile.
Result<void> runMigration(QSqlDatabase &db, int number)
{
    return inTransaction<void>(db, [&]() -> Result<void> {
        // The write takes the version row (PostgreSQL) or the database (SQLite) for this
        // transaction, so no other server migrates at the same time.
        if (auto held = execute(db, QStringLiteral("UPDATE schema_version SET version = version "
                                                   "WHERE id = 1"));
            !held)
            return failure(held.error());
        const Result<int> version = schemaVersion(db);
        if (!version)
            return failure(version.error());
        if (*version >= number)
            return {};
        for (const QString &statement : kMigrations[number - 1]) {
            if (auto done = execute(db, statement); !done)
                return failure(QStringLiteral("migration %1: ").arg(number)
                               + QString::fromStdString(done.error()));
        }
        if (auto done = execute(db, QStringLiteral("UPDATE schema_version SET version = ? WHERE id = 1"),
                                {number});
            !done)
            return failure(done.error());
        return {};
    });
}

} // namespace

Result<int> schemaVersion(QSqlDatabase &db)
{
    auto query = execute(db, QStringLiteral("SELECT version FROM schema_version WHERE id = 1"));
    if (!query)
        return failure(query.error());
    return query->next() ? query->value(0).toInt() : 0;
}

Result<int> migrate(QSqlDatabase &db, int upTo)
{
    if (auto made = createVersionTable(db); !made)
        return failure(made.error());
    Result<int> version = schemaVersion(db);
    if (!version)
        return version;
    if (*version > kSchemaVersion)
        return failure(QStringLiteral("the database is at schema version %1; this server knows "
                                      "up to %2")
                           .arg(*version)
                           .arg(kSchemaVersion));
    for (int number = *version + 1; number <= std::min(upTo, kSchemaVersion); ++number) {
        if (auto done = runMigration(db, number); !done)
            return failure(done.error());
    }
    return schemaVersion(db);
}

} // namespace tv::server
