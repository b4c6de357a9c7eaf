#include "http/tls_trust.h"

#include "platform/settings.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <optional>

namespace tv::tls {

namespace {

// A CA file is a handful of certificates; anything beyond this is not one.
constexpr qint64 kMaxCaFileBytes = qint64(4) << 20;

// The configuration built for one CaFile value.
struct Trust
{
    QString caFile;
    QSslConfiguration configuration;
};

QSslConfiguration build(const QString &caFile)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> own = authoritiesInFile(caFile);
        if (own.isEmpty())
            std::fprintf(stderr,
                         "toviread: CaFile %s holds no readable certificate; only the system's "
                         "certificate authorities are trusted\n",
                         qPrintable(caFile));
        authorities += own;
    }
    configuration.setCaCertificates(authorities);
    return configuration;
}

} // namespace

QList<QSslCertificate> authoritiesInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCaFileBytes)
        return {};
    QList<QSslCertificate> found;
    for (const QSslCertificate &certificate :
         QSslCertificate::fromData(file.read(kMaxCaFileBytes), QSsl::Pem)) {
        if (!certificate.isNull())
            found.append(certificate);
    }
    return found;
}

QSslConfiguration clientConfiguration()
{
    // Requests run on worker threads too: one lock around the one trust.
    static QMutex mutex;
    static std::optional<Trust> trust;
    const QString caFile = Settings::current().caFile();
    const QMutexLocker lock(&mutex);
    if (!trust || trust->caFile != caFile) {
        trust = Trust{caFile, build(caFile)};
        // QSslCertificate::verify and sockets made elsewhere go by the default configuration.
        QSslConfiguration::setDefaultConfiguration(trust->configuration);
    }
    return trust->configuration;
}

bool verifies(const QList<QSslCertificate> &chain, const QString &hostName)
{
    if (chain.isEmpty() || hostName.isEmpty())
        return false;
    clientConfiguration(); // the default configuration now holds the trust
    return QSslCertificate::verify(chain, hostName).isEmpty();
}

} // namespace tv::tls
