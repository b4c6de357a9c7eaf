#pragma once

#include "base/result.h"

#include <QString>

// Which database the client server keeps its users, sessions and login counts in, from the
// operator's --database (or TOVIREAD_DATABASE) text:
//   postgresql://USER[:PASSWORD]@HOST[:PORT]/DB[?PARAM=VALUE&...]   (libpq's URI form; also
//   postgres://), the host a name, an address, [IPv6] or a percent-encoded socket folder, or
//   given as ?host=/run/postgresql;
//   sqlite:PATH or sqlite:///ABSOLUTE/PATH                           a SQLite file.
namespace tv::server {

struct DatabaseTarget
{
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString file;     // SQLite: the database file
    QString host;     // PostgreSQL: a host name, an address or a socket folder ("/...")
    int port = -1;    // -1: libpq's default
    QString name;     // the database
    QString user;
    QString password;
    QString options;  // further libpq parameters, "name=value;..." as Qt's driver takes them

    // The target without its password, for messages.
    QString describe() const;
};

// The SQLite file the server uses when no database is named: in the data folder.
DatabaseTarget defaultDatabase(const QString &dataDir);

Result<DatabaseTarget> parseDatabaseTarget(const QString &text);

} // namespace tv::server
