/*
 * Turns passwords into stored records, checks them, and reads a users file into an id-to-record
 * map; load only opens the file and hands its bytes to parse.
 */
#include "tools/server/users.h"

#include "signing/password_hash.h"

#include <QFile>
#include <QStringList>

namespace tv::server {

QString userLine(const QString &id, const QString &password)
{
    const Result<QString> record = passwordRecord(password);
    // An empty string when passwordRecord fails.
    return record ? id + QLatin1Char(' ') + *record : QString();
}

bool passwordMatches(const QString &record, const QString &password)
{
    // The qualified name calls the library function rather than this one.
    return tv::passwordMatches(record, password);
}

UserStore UserStore::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

UserStore UserStore::parse(const QByteArray &content)
{
    UserStore store;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype blank = line.indexOf(' ');
        // A line with no space, meaning an id alone, is skipped.
        if (line.isEmpty() || line.startsWith('#') || blank <= 0)
            continue;
        // QHash::insert replaces, so a repeated id keeps its last line.
        store.m_records.insert(line.left(blank), line.mid(blank + 1).trimmed());
    }
    return store;
}

} // namespace tv::server
