/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 records, and validates parent PINs. passwordRecord
 * draws a random salt, derives with kIterations and formats the four fields. split parses a record
 * back. passwordMatches re-derives the candidate with that record's own salt and iteration count,
 * then compares the results.
 */
#include "signing/password_hash.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tv {

namespace {

constexpr int kIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr auto kScheme = "pbkdf2-sha256";

struct Parts
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// The fields of a record; nothing when it is not one.
std::optional<Parts> split(const QString &record)
{
    // SkipEmptyParts lets runs of spaces separate fields, so a record with doubled spaces still
    // parses.
    const QStringList fields = record.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() != 4 || fields[0] != QLatin1String(kScheme))
        return std::nullopt;
    bool ok = false;
    Parts parts;
    parts.iterations = fields[1].toInt(&ok);
    if (!ok || parts.iterations < 1)
        return std::nullopt;
    // The salt may be any non-empty length, but the hash must be exactly 32 bytes.
    parts.salt = QByteArray::fromHex(fields[2].toLatin1());
    parts.hash = QByteArray::fromHex(fields[3].toLatin1());
    if (parts.salt.isEmpty() || parts.hash.size() != kHashBytes)
        return std::nullopt;
    return parts;
}

QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray bytes = secret.toUtf8();
    // An empty result is the only failure signal; both callers test for it.
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return {};
    return out;
}

} // namespace

Result<QString> passwordRecord(const QString &secret)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        return failure("no random bytes for the salt");
    const QByteArray hash = derive(secret, salt, kIterations);
    if (hash.isEmpty())
        return failure("the key derivation failed");
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool isPasswordRecord(const QString &record)
{
    return split(record).has_value();
}

bool passwordMatches(const QString &record, const QString &secret)
{
    const std::optional<Parts> parts = split(record);
    if (!parts)
        return false;
    const QByteArray actual = derive(secret, parts->salt, parts->iterations);
    // The size test comes first, so CRYPTO_memcmp never reads past a short or empty derivation; a
    // failed derivation gives false.
    return actual.size() == kHashBytes
        && CRYPTO_memcmp(parts->hash.constData(), actual.constData(), kHashBytes) == 0;
}

bool isParentPin(const QString &pin)
{
    // Length counts UTF-16 units. The range test rejects every character outside ASCII '0' to '9',
    // including other scripts' digits.
    if (pin.size() < kParentPinMinDigits || pin.size() > kParentPinMaxDigits)
        return false;
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace tv
