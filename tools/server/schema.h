#pragma once

#include "base/result.h"

#include <QSqlDatabase>

// The client server's tables, made and changed only by the migrations in schema.cpp. The
// version table holds one row, the number of the last migration run; at start each later
// migration runs once, in a transaction of its own, so several servers starting together on
// one database run each migration once between them.
//
//   1  users (id, record), sessions (user_id, number, opened_ms), counters (name, value)
//   2  login_windows (scope, key, start_ms, attempts): the login limiter
namespace tv::server {

inline constexpr int kSchemaVersion = 2;

// Runs the migrations after the database's version up to `upTo`; the version it is at then.
Result<int> migrate(QSqlDatabase &db, int upTo = kSchemaVersion);

// The version the database is at (0 for an empty one).
Result<int> schemaVersion(QSqlDatabase &db);

} // namespace tv::server
