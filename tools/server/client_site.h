#pragma once

#include "tools/server/accounts.h"
#include "tools/server/exchange.h"
#include "tools/server/login_limiter.h"
#include "tools/server/sessions.h"

#include <QString>

#include <chrono>
#include <optional>

// The reference client server: login and logout, catalog and notice pages, content lists,
// the cover list and animation lists, read from <data>/client/; users, sessions and login
// counts in the database. /healthz answers 200 while the database answers, else 503, and so do
// login and logout while it does not.
namespace tv::server {

class ClientSite
{
public:
    // loginAttempts: login attempts per user id and per client address in each window.
    ClientSite(const QString &dataDir, Database &database, std::chrono::seconds loginHold,
               int loginAttempts = kLoginAttemptsPerWindow);

    Answer answer(const Incoming &request);

private:
    Answer login(const Incoming &request);
    Answer registerPage(const Incoming &request) const;
    Answer contentList(const Incoming &request) const;
    Answer animationList(const Incoming &request) const;
    Answer logout(const Incoming &request);
    Answer health() const;

    Result<bool> userAccepted(const QString &id, const QString &password);
    // The file's content, or nothing when it is missing or outside the client folder.
    std::optional<QByteArray> read(const QString &relativePath) const;

    const QString m_clientDir;
    Database &m_database;
    Accounts m_accounts;
    SessionTable m_sessions;
    LoginLimiter m_loginLimiter;
};

} // namespace tv::server
