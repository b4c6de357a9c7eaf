#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <memory>
#include <mutex>

// The request log: one JSON object per line, appended and flushed as each request arrives, so
// a test that has its answer can already read what was sent.
namespace tv::server {

// The log must never hold a password. withoutPasswords gives a raw (still encoded) query with
// the value of every "pass=" field (at the start or after "&" or ";") replaced by "***", the
// key kept. A header value may be decoded already, so a "&" in it may belong to the password:
// there everything after "pass=" goes.
QString withoutPasswords(const QString &rawQuery);
QString headerWithoutPasswords(const QString &value);

class RequestLog
{
public:
    // An empty path gives a log that records nothing. The file is made readable by its owner
    // only (also when it existed before), since it records what clients send.
    explicit RequestLog(const QString &path);

    bool isOpen() const { return bool(m_file); }
    void append(const QJsonObject &entry);

private:
    struct Closer
    {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };

    std::mutex m_mutex;
    std::unique_ptr<std::FILE, Closer> m_file;
};

} // namespace tv::server
