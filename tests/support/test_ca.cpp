/*
 * Builds a throwaway certificate authority in a temporary folder by running the openssl
 * command-line program. The constructor writes an `openssl ca` configuration and an empty
 * database, then creates a self-signed CA certificate. issue() makes a key and a signing request
 * for each server and has the CA sign it with explicit start and end dates. Any failure is kept in
 * m_error, and once it is set issue() returns an empty result, so the constructor must have
 * succeeded before certificates can be made.
 */
#include "tests/support/test_ca.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

namespace tv::test {

namespace {

constexpr int kOpensslMs = 20000;

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // The check is >= 0 so that writing empty text, 0 bytes as for index.txt, counts as success.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// The date form `openssl ca` takes: YYYYMMDDHHMMSSZ.
QString caDate(const QDateTime &time)
{
    // The time is converted to UTC first, so the trailing "Z" describes it correctly.
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + 'Z';
}

} // namespace

TestCa::TestCa()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString dir = m_dir.path();
    // `openssl ca` keeps a database of what it issued; the test never looks at it.
    const QString config = QString(R"([ca]
default_ca = test
[test]
database = %1/index.txt
new_certs_dir = %1
certificate = %1/ca.pem
private_key = %1/ca.key
rand_serial = yes
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
)").arg(dir);
    // index.txt must exist, even empty, for `openssl ca` to use it as its database. The policy
    // requires only a common name, and unique_subject = no lets the same name be issued more than
    // once.
    if (!writeText(dir + "/ca.cnf", config) || !writeText(dir + "/index.txt", {})) {
        m_error = "cannot write in " + dir;
        return;
    }
    // The CA certificate lasts three days, which covers a current server certificate that starts
    // an hour back and runs for two days. Its constraints mark it as a CA that may sign
    // certificates, and -nodes leaves its key unencrypted.
    run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", dir + "/ca.key", "-out", caFile(), "-days", "3", "-subj",
         "/CN=toviread test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCa::Issued TestCa::issue(const QString &name, const QStringList &hosts, Validity validity)
{
    // After any earlier failure, every call returns an empty Issued without running openssl.
    if (!m_error.isEmpty())
        return {};
    const QString base = m_dir.path() + '/' + name;
    const QString extensions = "basicConstraints = CA:FALSE\n"
                               "keyUsage = critical, digitalSignature, keyEncipherment\n"
                               "extendedKeyUsage = serverAuth\n"
                               "subjectAltName = "
        + hosts.join(QStringLiteral(", ")) + '\n';
    if (!writeText(base + ".ext", extensions)) {
        m_error = "cannot write " + base + ".ext";
        return {};
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool expired = validity == Validity::Expired;
    // Current validity runs from one hour before now to two days after now; Expired runs from ten
    // days before now to one day before now, so an expired certificate was never valid at any
    // point near the present.
    const QDateTime from = expired ? now.addDays(-10) : now.addSecs(-3600);
    const QDateTime until = expired ? now.addDays(-1) : now.addDays(2);
    const QString subject = "/CN=" + hosts.value(0).section(':', 1);
    // -batch suppresses openssl's prompts, and -extfile adds the subject alternative names and
    // server-only key usage to the signed certificate.
    if (!run({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
              "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj", subject})
        || !run({"ca", "-batch", "-notext", "-config", m_dir.path() + "/ca.cnf", "-in",
                 base + ".csr", "-out", base + ".pem", "-startdate", caDate(from), "-enddate",
                 caDate(until), "-extfile", base + ".ext"}))
        return {};
    return {base + ".pem", base + ".key"};
}

bool TestCa::run(const QStringList &args)
{
    QProcess openssl;
    // Merging the output channels means the error message includes what openssl printed to stderr.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(kOpensslMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        // The kill covers a timeout, where the process may still be running.
        openssl.kill();
        openssl.waitForFinished(2000);
        m_error = "openssl " + args.join(' ') + " failed: "
            + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

} // namespace tv::test
