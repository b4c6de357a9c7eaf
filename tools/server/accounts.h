#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <mutex>

// The client server's users in its database: each id with its stored record
// "pbkdf2-sha256 <iterations> <salt hex> <hash hex>" (users.h), so no password is ever kept.
namespace tv::server {

class Database;

class Accounts
{
public:
    explicit Accounts(Database &database) : m_database(database) {}

    // Whether id is a user with this password. Unknown and empty ids take as long as known
    // ones. A failure: the database did not answer.
    Result<bool> accepts(const QString &id, const QString &password);

    // Adds the user or replaces its record.
    Result<void> store(const QString &id, const QString &record);
    // Stores every user line of a users file (users.h) as it is; how many were stored.
    Result<int> importFile(const QString &path);

    // Imports the users file when its content differs from what this object imported last:
    // the data folder's client/users.txt of earlier servers keeps working, changes included.
    Result<void> follow(const QString &path);

private:
    Result<int> importUsers(const QByteArray &content);

    Database &m_database;
    std::mutex m_followMutex;
    QByteArray m_followed; // SHA-256 of the file's content last imported
};

} // namespace tv::server
