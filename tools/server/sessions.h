#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

// Who is logged in on the reference client server. A second login of the same user is refused
// until that user's session ends (logout) or has been held for the configured time.
namespace tv::server {

class SessionTable
{
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionTable(std::chrono::seconds hold) : m_hold(hold) {}

    // The new session's number (> 0), or 0 when the user holds a live session already.
    int open(const QString &user);
    void close(const QString &user);

private:
    struct Session
    {
        int number;
        Clock::time_point opened;
    };

    const std::chrono::seconds m_hold;
    std::mutex m_mutex;
    QHash<QString, Session> m_sessions;
    int m_next = 1000;
};

} // namespace tv::server
