#pragma once

#include "base/result.h"

#include <QString>

#include <chrono>

// How many login attempts the client server takes: per user id and per client address, each
// counted in a fixed window that starts with its first attempt. Every attempt counts, accepted
// or not, since each one costs a key derivation. Past the limit the login answers as for a
// wrong password without deriving anything. The counts live in the database, so they hold
// across all servers on it.
namespace tv::server {

class Database;

inline constexpr int kLoginAttemptsPerWindow = 10;
inline constexpr std::chrono::seconds kLoginWindow{60};
// Ids and addresses with a running window, each scope. When one is full, further new ids or
// addresses are refused until windows end; ended windows are removed as new keys come.
inline constexpr int kLoginTrackedKeys = 10000;

class LoginLimiter
{
public:
    explicit LoginLimiter(Database &database, int attemptsPerWindow = kLoginAttemptsPerWindow,
                          int trackedKeys = kLoginTrackedKeys);

    // Whether an attempt for id from address may run at nowMs (milliseconds since the epoch);
    // if so it is counted for both.
    Result<bool> admit(const QString &id, const QString &address, qint64 nowMs);
    Result<bool> admit(const QString &id, const QString &address);

private:
    Database &m_database;
    const int m_attempts;
    const int m_trackedKeys;
};

} // namespace tv::server
