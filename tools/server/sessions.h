#pragma once

#include "base/result.h"

#include <QString>

#include <chrono>

// Who is logged in on the client server, kept in its database so every server on that
// database sees it. A second login of the same user is refused until that user's session ends
// (logout) or has been held for the configured time.
namespace tv::server {

class Database;

class SessionTable
{
public:
    SessionTable(Database &database, std::chrono::seconds hold)
        : m_database(database), m_hold(hold)
    {
    }

    // The new session's number (> 0), or 0 when the user holds a live session already.
    Result<qint64> open(const QString &user);
    Result<void> close(const QString &user);

private:
    Database &m_database;
    const std::chrono::seconds m_hold;
};

} // namespace tv::server
