/*
 * Keeps at most one session per user in the sessions table and numbers sessions from a counter row
 * shared by every server on the database. In one transaction, open() takes the next counter value,
 * returns 0 when the user's stored session was opened within the hold, and otherwise writes that
 * number over the user's row; close() deletes the row, so the next open() for that user can
 * succeed at once.
 */
#include "tools/server/sessions.h"

#include "tools/server/database.h"

#include <QDateTime>

namespace tv::server {

Result<qint64> SessionTable::open(const QString &user)
{
    // Wall-clock milliseconds: every server on the database counts the hold alike.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Example: a hold of 600 s and now = 1000000 give heldSince = 400000; a session opened at
    // 400001 is still live, while one opened at 400000 has expired.
    const qint64 heldSince = now - qint64(std::chrono::milliseconds(m_hold).count());
    return m_database.run<qint64>([&](QSqlDatabase &db) {
        return inTransaction<qint64>(db, [&]() -> Result<qint64> {
            // The counter's row is written first: it orders the logins of all servers, so
            // two of one user cannot both find no session.
            if (auto next = execute(db, QStringLiteral("UPDATE counters SET value = value + 1 "
                                                       "WHERE name = 'session'"));
                !next)
                return failure(next.error());
            auto number = execute(db, QStringLiteral("SELECT value FROM counters WHERE name = 'session'"));
            if (!number)
                return failure(number.error());
            if (!number->next())
                return failure(QStringLiteral("the session counter is missing"));
            // The counter starts at 1000 and only grows, so the first number handed out is 1001
            // and no real session is ever 0.
            const qint64 session = number->value(0).toLongLong();
            auto held = execute(db, QStringLiteral("SELECT opened_ms FROM sessions WHERE user_id = ?"),
                                {user});
            if (!held)
                return failure(held.error());
            // A live session gives the value 0, not a failure, which the caller tells apart from a
            // real session number.
            if (held->next() && held->value(0).toLongLong() > heldSince)
                return qint64(0);
            // user_id is the primary key, so an expired session's row is replaced in place and
            // each user keeps at most one row.
            auto stored = execute(db,
                                  QStringLiteral("INSERT INTO sessions (user_id, number, opened_ms) "
                                                 "VALUES (?, ?, ?) ON CONFLICT (user_id) DO UPDATE "
                                                 "SET number = excluded.number, "
                                                 "opened_ms = excluded.opened_ms"),
                                  {user, session, now});
            if (!stored)
                return failure(stored.error());
            return session;
        });
    });
}

Result<void> SessionTable::close(const QString &user)
{
    return m_database.run<void>([&](QSqlDatabase &db) -> Result<void> {
        // Deleting the session of a user who has none still succeeds.
        if (auto done = execute(db, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {user});
            !done)
            return failure(done.error());
        return {};
    });
}

} // namespace tv::server
