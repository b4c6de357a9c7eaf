#pragma once

#include <QString>

#include <map>
#include <mutex>
#include <optional>

// Injected faults: a path prefix maps to one way of misbehaving. Specs:
//   status:CODE  delay:MS  drop  empty  redirect:URL  truncate:BYTES
// optionally followed by "*N" to apply it to the next N matching requests only.
namespace tv::server {

struct Fault
{
    enum class Kind { Status, Delay, Drop, Empty, Redirect, Truncate };

    Kind kind = Kind::Status;
    qint64 number = 0; // status code, milliseconds or bytes
    QString url;       // redirect target
    int remaining = -1; // requests left; -1 for no limit
};

std::optional<Fault> parseFault(const QString &rule);

class FaultTable
{
public:
    // False when rule is not a valid fault.
    bool set(const QString &prefix, const QString &rule);
    void clear();

    // The fault of the longest prefix of path, counting the request against its limit.
    std::optional<Fault> take(const QString &path);

private:
    std::mutex m_mutex;
    std::map<QString, Fault> m_faults;
};

} // namespace tv::server
