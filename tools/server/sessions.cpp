#include "tools/server/sessions.h"

namespace tv::server {

int SessionTable::open(const QString &user)
{
    const std::lock_guard lock(m_mutex);
    const Clock::time_point now = Clock::now();
    const auto it = m_sessions.constFind(user);
    if (it != m_sessions.cend() && now - it->opened < m_hold)
        return 0;
    const int number = ++m_next;
    m_sessions.insert(user, Session{number, now});
    return number;
}

void SessionTable::close(const QString &user)
{
    const std::lock_guard lock(m_mutex);
    m_sessions.remove(user);
}

} // namespace tv::server
