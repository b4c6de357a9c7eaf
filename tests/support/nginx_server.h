#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs Debian's nginx as an ordinary process with the project's download-server block
// (tools/server/nginx/toviread-download.conf) over a data folder, on a free loopback port:
// the static download server an operator would run.
namespace tv::test {

class NginxServer
{
public:
    explicit NginxServer(const QString &dataDir);
    ~NginxServer(); // stops nginx

    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running && !m_base.isEmpty(); }
    QString error() const { return m_error; }
    // "http://127.0.0.1:PORT/"
    QString base() const { return m_base; }
    // nginx's error log, for failure messages.
    QString errorLog() const;

    // Where the nginx program is; empty when it is not installed.
    static QString program();

private:
    QTemporaryDir m_temp;
    QProcess m_process;
    QString m_base;
    QString m_error;
};

} // namespace tv::test
