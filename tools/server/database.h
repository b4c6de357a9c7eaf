#pragma once

#include "base/result.h"
#include "tools/server/database_target.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The client server's database: a few threads of its own, each with one connection (a Qt SQL
// connection is used only on the thread that opened it), run the statements the request
// threads hand them. A connection that fails a statement is closed and opened again, and
// the work runs once more on it when the old connection may merely have been lost; so the
// server serves on when a database that was down is back.
namespace tv::server {

class Database
{
public:
    // Opens the target and brings its schema up to date (schema.h); a clear error when the
    // database cannot be reached or migrated.
    static Result<std::unique_ptr<Database>> open(const DatabaseTarget &target,
                                                   int connections = 4);
    ~Database(); // ends the threads and closes their connections

    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs work on one of the connections and waits for its result. Work may run twice (see
    // above), so it is one transaction or one statement. Statements take their values only as
    // bound parameters.
    template <typename T>
    Result<T> run(std::function<Result<T>(QSqlDatabase &)> work)
    {
        std::optional<Result<T>> result;
        runOnConnection([&](QSqlDatabase *db, const QString &why) {
            result.emplace(db ? work(*db) : Result<T>(failure(why)));
            return result->has_value();
        });
        return std::move(*result);
    }

    // Whether the database answers now.
    bool answers();

    const DatabaseTarget &target() const { return m_target; }

private:
    // db: an open connection, or null with why it could not be opened. Returns false when the
    // connection failed the work.
    using Job = std::function<bool(QSqlDatabase *db, const QString &why)>;

    Database(DatabaseTarget target, int connections);
    void runOnConnection(const Job &job);
    void serve(int index);

    const DatabaseTarget m_target;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<const Job *, std::promise<void> *>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// A statement prepared on db with its values bound in order, then run (one without values
// runs as it is: it has nothing to bind); its error as a failure.
Result<QSqlQuery> execute(QSqlDatabase &db, const QString &sql, const QVariantList &values = {});

// Transactions as both engines need them: SQLite's take the write lock at their start
// (BEGIN IMMEDIATE), so a transaction that reads before it writes waits for another writer
// instead of failing.
Result<void> beginTransaction(QSqlDatabase &db);
Result<void> commitTransaction(QSqlDatabase &db);
void rollbackTransaction(QSqlDatabase &db);

// Runs work inside a transaction: committed when it succeeds, rolled back otherwise.
template <typename T>
Result<T> inTransaction(QSqlDatabase &db, const std::function<Result<T>()> &work)
{
    if (auto begun = beginTransaction(db); !begun)
        return failure(begun.error());
    Result<T> result = work();
    if (!result) {
        rollbackTransaction(db);
        return result;
    }
    if (auto committed = commitTransaction(db); !committed) {
        rollbackTransaction(db);
        return failure(committed.error());
    }
    return result;
}

} // namespace tv::server
