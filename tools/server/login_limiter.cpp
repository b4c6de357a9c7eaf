#include "tools/server/login_limiter.h"

#include <QCryptographicHash>

namespace tv::server {

namespace {

// A key of fixed size, however long the id a client sends.
QByteArray keyOf(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

LoginLimiter::LoginLimiter(int attemptsPerWindow, qsizetype trackedKeys)
    : m_attempts(attemptsPerWindow), m_trackedKeys(trackedKeys)
{
}

bool LoginLimiter::admit(const QString &id, const QString &address, Clock::time_point now)
{
    const QByteArray idKey = keyOf(id);
    const QByteArray addressKey = keyOf(address);
    const std::lock_guard lock(m_mutex);
    if (!hasRoom(m_ids, idKey, now) || !hasRoom(m_addresses, addressKey, now))
        return false;
    count(m_ids, idKey, now);
    count(m_addresses, addressKey, now);
    return true;
}

bool LoginLimiter::hasRoom(Table &table, const QByteArray &key, Clock::time_point now) const
{
    const auto it = table.constFind(key);
    if (it != table.cend())
        return now - it->start >= kLoginWindow || it->attempts < m_attempts;
    if (table.size() < m_trackedKeys)
        return true;
    table.removeIf([now](const Table::iterator &entry) {
        return now - entry.value().start >= kLoginWindow;
    });
    return table.size() < m_trackedKeys;
}

void LoginLimiter::count(Table &table, const QByteArray &key, Clock::time_point now)
{
    Window &window = table[key];
    if (window.attempts == 0 || now - window.start >= kLoginWindow)
        window = Window{now, 0};
    ++window.attempts;
}

} // namespace tv::server
