#include "tools/server/faults.h"

namespace tv::server {

namespace {

std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<Fault> parseFault(const QString &rule)
{
    QString body = rule.trimmed();
    Fault fault;
    const qsizetype star = body.lastIndexOf('*');
    if (star > 0) {
        if (const auto count = number(body.mid(star + 1)); count && *count > 0) {
            fault.remaining = int(*count);
            body.truncate(star);
        }
    }
    const qsizetype colon = body.indexOf(':');
    const QString kind = colon < 0 ? body : body.left(colon);
    const QString arg = colon < 0 ? QString() : body.mid(colon + 1);

    if (kind == QLatin1String("drop") && arg.isEmpty()) {
        fault.kind = Fault::Kind::Drop;
        return fault;
    }
    if (kind == QLatin1String("empty") && arg.isEmpty()) {
        fault.kind = Fault::Kind::Empty;
        return fault;
    }
    if (kind == QLatin1String("redirect") && !arg.isEmpty()) {
        fault.kind = Fault::Kind::Redirect;
        fault.url = arg;
        return fault;
    }
    const auto value = number(arg);
    if (!value)
        return std::nullopt;
    fault.number = *value;
    if (kind == QLatin1String("status") && *value >= 100 && *value <= 599)
        fault.kind = Fault::Kind::Status;
    else if (kind == QLatin1String("delay"))
        fault.kind = Fault::Kind::Delay;
    else if (kind == QLatin1String("truncate"))
        fault.kind = Fault::Kind::Truncate;
    else
        return std::nullopt;
    return fault;
}

bool FaultTable::set(const QString &prefix, const QString &rule)
{
    const std::optional<Fault> fault = parseFault(rule);
    if (!fault)
        return false;
    const std::lock_guard lock(m_mutex);
    m_faults.insert_or_assign(prefix, *fault);
    return true;
}

void FaultTable::clear()
{
    const std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::optional<Fault> FaultTable::take(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    auto best = m_faults.end();
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (path.startsWith(it->first)
            && (best == m_faults.end() || it->first.size() > best->first.size()))
            best = it;
    }
    if (best == m_faults.end())
        return std::nullopt;
    const Fault fault = best->second;
    if (best->second.remaining > 0 && --best->second.remaining == 0)
        m_faults.erase(best);
    return fault;
}

} // namespace tv::server
