#include "tools/server/request_log.h"

#include <QFile>
#include <QJsonDocument>

namespace tv::server {

RequestLog::RequestLog(const QString &path)
{
    // Append mode (O_APPEND): a reader may truncate the file between requests.
    if (!path.isEmpty())
        m_file.reset(std::fopen(QFile::encodeName(path).constData(), "a"));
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
