#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

// How many login attempts the reference client server takes: per user id and per client
// address, each counted in a fixed window that starts with its first attempt. Every attempt
// counts, accepted or not, since each one costs a key derivation. Past the limit the login
// answers as for a wrong password without deriving anything.
namespace tv::server {

inline constexpr int kLoginAttemptsPerWindow = 10;
inline constexpr std::chrono::seconds kLoginWindow{60};
// Ids and addresses tracked at a time, each table. When one is full of windows still running,
// further new ids or addresses are refused until windows end.
inline constexpr qsizetype kLoginTrackedKeys = 10000;

class LoginLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginLimiter(int attemptsPerWindow = kLoginAttemptsPerWindow,
                          qsizetype trackedKeys = kLoginTrackedKeys);

    // Whether an attempt for id from address may run now; if so it is counted for both.
    bool admit(const QString &id, const QString &address, Clock::time_point now = Clock::now());

private:
    struct Window
    {
        Clock::time_point start;
        int attempts = 0;
    };
    using Table = QHash<QByteArray, Window>; // key: SHA-256 of the id or address

    bool hasRoom(Table &table, const QByteArray &key, Clock::time_point now) const;
    static void count(Table &table, const QByteArray &key, Clock::time_point now);

    const int m_attempts;
    const qsizetype m_trackedKeys;
    std::mutex m_mutex;
    Table m_ids;
    Table m_addresses;
};

} // namespace tv::server
