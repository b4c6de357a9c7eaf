#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

// The one trust of every https connection the programs make, their own requests and the web
// views alike: the system's certificate authorities plus those of the CaFile setting.
namespace tv::tls {

// The authorities of a PEM file; none when the file cannot be read or holds no certificate.
QList<QSslCertificate> authoritiesInFile(const QString &path);

// The configuration of every TLS socket: the default one, trusting the system's authorities and
// those of Settings::current().caFile(). Built once for each CaFile value (a file that cannot
// be read or holds no certificate is said once on stderr and leaves the system's alone); it is
// made the process's default as well, so that everything else Qt verifies trusts the same.
QSslConfiguration clientConfiguration();

// True when chain (the server's certificate first) verifies for hostName against the
// authorities of clientConfiguration(): issued by one of them, in date, not revoked by the
// chain itself, and naming hostName.
bool verifies(const QList<QSslCertificate> &chain, const QString &hostName);

} // namespace tv::tls
