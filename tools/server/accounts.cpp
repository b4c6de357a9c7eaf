/*
 * Keeps user records in the users table of m_database, keyed by id. accepts looks a record up and
 * checks a password against it. store and importUsers write records as inserts that replace an
 * existing id's record. importFile and follow read a users file and pass its content to
 * importUsers. follow keeps the SHA-256 of the content last imported, under m_followMutex, and
 * imports again only when that digest changes.
 */
#include "tools/server/accounts.h"

#include "tools/server/database.h"
#include "tools/server/users.h"

#include <QCryptographicHash>
#include <QFile>

namespace tv::server {

Result<bool> Accounts::accepts(const QString &id, const QString &password)
{
    const Result<QString> record = m_database.run<QString>([&](QSqlDatabase &db) -> Result<QString> {
        auto query = execute(db, QStringLiteral("SELECT record FROM users WHERE id = ?"), {id});
        if (!query)
            return failure(query.error());
        // No row gives an empty string, which accepts treats as an unknown id.
        return query->next() ? query->value(0).toString() : QString();
    });
    if (!record)
        return failure(record.error());
    if (!record->isEmpty())
        return passwordMatches(*record, password);
    // An unknown id costs the same derivation as a known one, so the answer's time does not
    // tell which ids exist.
    static const QString dummy = userLine(QStringLiteral("-"), QStringLiteral("-")).section(' ', 1);
    // Its result is dropped: the call is only there for its cost.
    passwordMatches(dummy, password);
    return false;
}

Result<void> Accounts::store(const QString &id, const QString &record)
{
    return m_database.run<void>([&](QSqlDatabase &db) -> Result<void> {
        // The ON CONFLICT clause replaces the record of an id that exists already, so storing
        // twice leaves the last record.
        auto done = execute(db, QStringLiteral("INSERT INTO users (id, record) VALUES (?, ?) "
                                               "ON CONFLICT (id) DO UPDATE SET record = excluded.record"),
                            {id, record});
        if (!done)
            return failure(done.error());
        return {};
    });
}

Result<int> Accounts::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return importUsers(file.readAll());
}

Result<int> Accounts::importUsers(const QByteArray &content)
{
    // Every row is written through inTransaction on one connection.
    const UserStore users = UserStore::parse(content);
    return m_database.run<int>([&](QSqlDatabase &db) {
        return inTransaction<int>(db, [&]() -> Result<int> {
            for (const auto &[id, record] : users.records().asKeyValueRange()) {
                auto done = execute(db, QStringLiteral("INSERT INTO users (id, record) VALUES (?, ?) "
                                                       "ON CONFLICT (id) DO UPDATE SET record = excluded.record"),
                                    {id, record});
                if (!done)
                    return failure(done.error());
            }
            // The count is of the users parsed from the content, not of rows that changed.
            return int(users.size());
        });
    });
}

Result<void> Accounts::follow(const QString &path)
{
    QFile file(path);
    // A missing or unreadable users file is not an error here.
    if (!file.open(QIODevice::ReadOnly))
        return {}; // no users file: the database alone holds the users
    const QByteArray content = file.readAll();
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    // The digest is computed outside the lock; the lock then makes the compare, the import and the
    // update one step, so concurrent callers do not import the same content twice.
    const std::lock_guard lock(m_followMutex);
    if (digest == m_followed)
        return {};
    if (auto imported = importUsers(content); !imported)
        return failure(imported.error());
    // Recorded only after a successful import, so content whose import failed is tried again on
    // the next call.
    m_followed = digest;
    return {};
}

} // namespace tv::server
