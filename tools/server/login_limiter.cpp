/*
 * Decides whether a login attempt may run by counting it, in one database transaction, against two
 * windowed counters: one keyed by a hash of the user id and one by a hash of the client address.
 * Each key's row in login_windows holds its window start and attempt count. A key with no row
 * first sweeps the ended windows of its scope, then is refused when the scope already tracks the
 * key cap. Any refusal rolls the whole transaction back, so neither counter moves, and is reported
 * as false rather than as an error.
 */
#include "tools/server/login_limiter.h"

#include "tools/server/database.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace tv::server {

namespace {

// A key of fixed size, however long the id a client sends.
QString keyOf(const QString &text)
{
    // Hex of a SHA-256 digest, so the key is always 64 characters, however long the text it comes
    // from.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

LoginLimiter::LoginLimiter(Database &database, int attemptsPerWindow, int trackedKeys)
    : m_database(database), m_attempts(attemptsPerWindow), m_trackedKeys(trackedKeys)
{
}

Result<bool> LoginLimiter::admit(const QString &id, const QString &address)
{
    // Uses wall-clock time, so every server sharing the database measures the windows alike.
    return admit(id, address, QDateTime::currentMSecsSinceEpoch());
}

Result<bool> LoginLimiter::admit(const QString &id, const QString &address, qint64 nowMs)
{
    // A row whose start_ms is at or before this value belongs to an ended window: with the 60 s
    // window and nowMs = 100000, ended is 40000, so a row started at 40000 restarts while one
    // started at 40001 keeps counting.
    const qint64 ended = nowMs - qint64(std::chrono::milliseconds(kLoginWindow).count());
    // The id is counted before the address; if the address then refuses, the id's increment is
    // rolled back with it.
    const std::pair<QString, QString> keys[] = {{QStringLiteral("id"), keyOf(id)},
                                                {QStringLiteral("address"), keyOf(address)}};
    return m_database.run<bool>([&](QSqlDatabase &db) {
        // Counted for both keys or, when either is past its limit, for neither: a refused
        // attempt's transaction is rolled back.
        bool admitted = true;
        Result<bool> result = inTransaction<bool>(db, [&]() -> Result<bool> {
            for (const auto &[scope, key] : keys) {
                auto known = execute(db, QStringLiteral("SELECT 1 FROM login_windows "
                                                        "WHERE scope = ? AND key = ?"),
                                     {scope, key});
                if (!known)
                    return failure(known.error());
                // Only a key with no row takes a new tracked slot, so only then are ended windows
                // swept and the cap checked.
                if (!known->next()) {
                    if (auto swept = execute(db, QStringLiteral("DELETE FROM login_windows "
                                                                "WHERE scope = ? AND start_ms <= ?"),
                                             {scope, ended});
                        !swept)
                        return failure(swept.error());
                    auto count = execute(db, QStringLiteral("SELECT COUNT(*) FROM login_windows "
                                                            "WHERE scope = ?"),
                                         {scope});
                    if (!count || !count->next())
                        return failure(count ? QStringLiteral("no count") : QString::fromStdString(count.error()));
                    // At the cap (for example 10000 live keys in scope "address") a new key is
                    // refused, while keys that already have a row keep being counted.
                    if (count->value(0).toInt() >= m_trackedKeys)
                        {
                        admitted = false;
                        return failure(QStringLiteral("refused")); // rolls back
                    }
                }
                // The window restarts when it has ended; the row stays locked to this
                // transaction until it ends, so other servers count after it.
                auto counted = execute(
                    db,
                    QStringLiteral("INSERT INTO login_windows (scope, key, start_ms, attempts) "
                                   "VALUES (?, ?, ?, 1) ON CONFLICT (scope, key) DO UPDATE SET "
                                   "attempts = CASE WHEN login_windows.start_ms <= ? THEN 1 "
                                   "ELSE login_windows.attempts + 1 END, "
                                   "start_ms = CASE WHEN login_windows.start_ms <= ? "
                                   "THEN excluded.start_ms ELSE login_windows.start_ms END "
                                   "RETURNING attempts"),
                    {scope, key, nowMs, ended, ended});
                if (!counted)
                    return failure(counted.error());
                if (!counted->next())
                    return failure(QStringLiteral("no count returned"));
                // The returned count includes this attempt: with a limit of 10, the 10th attempt
                // in a window passes and the 11th is refused.
                if (counted->value(0).toInt() > m_attempts) {
                    admitted = false;
                    return failure(QStringLiteral("refused")); // rolls back
                }
            }
            return true;
        });
        // admitted is cleared before failure() is returned, so a refusal can be told apart from a
        // real database error and turned into a plain false.
        if (!admitted)
            return Result<bool>(false);
        // Here result is either true or a database failure.
        return result;
    });
}

} // namespace tv::server
