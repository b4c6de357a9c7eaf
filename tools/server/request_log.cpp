/*
 * Writes the request log and removes password values from the text that goes into it. The file is
 * opened once, for appending with owner-only permissions, and each append writes one compact JSON
 * line and flushes it under a mutex, so entries from both servers' threads do not interleave.
 */
#include "tools/server/request_log.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::server {

QString withoutPasswords(const QString &rawQuery)
{
    // Example: "user=a&pass=x%26y;z=1" becomes "user=a&pass=***;z=1".
    static const QRegularExpression pass(QStringLiteral("(^|[&;])pass=[^&;]*"));
    QString redacted = rawQuery;
    return redacted.replace(pass, QStringLiteral("\\1pass=***"));
}

QString headerWithoutPasswords(const QString &value)
{
    // Example: "/login?pass=a&b" becomes "/login?pass=***".
    static const QRegularExpression pass(QStringLiteral("([?&;])pass=.*"));
    QString redacted = value;
    return redacted.replace(pass, QStringLiteral("\\1pass=***"));
}

RequestLog::RequestLog(const QString &path)
{
    if (path.isEmpty())
        return;
    // Append mode (O_APPEND): a reader may truncate the file between requests.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return;
    }
    m_file.reset(::fdopen(fd, "a"));
    if (!m_file)
        ::close(fd);
}

void RequestLog::append(const QJsonObject &entry)
{
    if (!m_file)
        return;
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const std::lock_guard lock(m_mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), m_file.get());
    std::fflush(m_file.get());
}

} // namespace tv::server
