#pragma once

#include "tests/support/test_ca.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs Debian's nginx as an ordinary process with the project's shipped server blocks, as an
// operator would run them: tools/server/nginx/toviread-download.conf over a data folder and,
// when given the reference client server's port, tools/server/nginx/toviread-client.conf in
// front of it. Each block gets a free loopback port and a certificate for 127.0.0.1 and
// localhost from a CA of the test's own; the shipped lines for ports, certificates, the data
// folder, the client server and the logs are the only ones rewritten.
namespace tv::test {

class NginxServer
{
public:
    // What the certificate the blocks present is like: right, made out for another host name,
    // or expired.
    enum class Certificate { Valid, OtherHost, Expired };

    // secondClientPort: a second client server instance beside the first (0: none).
    explicit NginxServer(const QString &dataDir, quint16 clientPort = 0,
                         Certificate certificate = Certificate::Valid,
                         quint16 secondClientPort = 0);
    ~NginxServer(); // stops nginx

    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running && !m_base.isEmpty(); }
    QString error() const { return m_error; }
    // The download block: "https://127.0.0.1:PORT/".
    QString base() const { return m_base; }
    // The download block's plain http server: "http://127.0.0.1:PORT/".
    QString plainBase() const { return m_plainBase; }
    // The client block: "https://127.0.0.1:PORT/"; empty without a client port.
    QString clientBase() const { return m_clientBase; }
    // The PEM of the CA that issued the blocks' certificate.
    QString caFile() const { return m_ca.caFile(); }

    // The download block's logs (nginx's own, set in the http block) and the client block's.
    QString accessLog() const { return m_temp.path() + "/access.log"; }
    QString errorLog() const { return m_temp.path() + "/error.log"; }
    QString clientAccessLog() const { return m_temp.path() + "/client-access.log"; }
    QString clientErrorLog() const { return m_temp.path() + "/client-error.log"; }

    // Where the nginx program is; empty when it is not installed.
    static QString program();

private:
    // The shipped block file with its operator's lines replaced; empty with error() set when
    // one of them is missing.
    QString adaptedBlock(const QString &fileName,
                         const QList<std::pair<QString, QString>> &lines);

    QTemporaryDir m_temp;
    TestCa m_ca;
    QProcess m_process;
    QString m_base;
    QString m_plainBase;
    QString m_clientBase;
    QString m_error;
};

} // namespace tv::test
