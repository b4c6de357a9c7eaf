#pragma once

#include <QHash>
#include <QString>

// The accounts of the reference client server. A user is stored as one line
//   <id> pbkdf2-sha256 <iterations> <salt hex> <hash hex>
// so the password itself is never on disk.
namespace tv::server {

// The stored line for a new user, with a fresh random salt.
QString userLine(const QString &id, const QString &password);

// True when password matches the stored record (the part of a line after the id).
bool passwordMatches(const QString &record, const QString &password);

// A users file: one line per user as above; blank lines and lines starting with "#" are
// skipped.
class UserStore
{
public:
    // Reads the users file; a missing or unreadable file gives no users.
    static UserStore load(const QString &path);
    static UserStore parse(const QByteArray &content);

    const QHash<QString, QString> &records() const { return m_records; }
    qsizetype size() const { return m_records.size(); }

private:
    QHash<QString, QString> m_records; // id -> record
};

} // namespace tv::server
