#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A certificate authority made for one test with the openssl program, and the server
// certificates it issues: what an operator's private CA gives a TLS server.
//
//   tv::test::TestCa ca;
//   ASSERT_TRUE(ca.error().isEmpty()) << qPrintable(ca.error());
//   const auto server = ca.issue("server", {"IP:127.0.0.1"});
//   ... server.certificateFile, server.keyFile, ca.caFile() ...
namespace tv::test {

class TestCa
{
public:
    // What a server certificate is valid for.
    enum class Validity { Current, Expired };

    struct Issued
    {
        QString certificateFile; // PEM; empty when issuing failed (see error())
        QString keyFile;         // PEM, unencrypted
    };

    TestCa();

    TestCa(const TestCa &) = delete;
    TestCa &operator=(const TestCa &) = delete;

    QString error() const { return m_error; }
    // The CA certificate, PEM: what a client adds to its trusted certificates.
    QString caFile() const { return m_dir.path() + "/ca.pem"; }

    // A server certificate named name (file names only) for the subject alternative names
    // hosts ("IP:127.0.0.1", "DNS:localhost"), valid from an hour ago for two days, or one that
    // expired yesterday.
    Issued issue(const QString &name, const QStringList &hosts,
                 Validity validity = Validity::Current);

private:
    bool run(const QStringList &args);

    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace tv::test
