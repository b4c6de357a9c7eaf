#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 signatures: 64 raw bytes over a message, keys written as hex (32 bytes each).
// What a program file's signature covers, and its signature file, are program_signature's.
namespace tv::signature {

inline constexpr int kSignatureBytes = 64;

struct KeyPair
{
    QString privateHex; // the 32-byte seed
    QString publicHex;
};

// A new random key pair; both fields empty when the crypto library failed.
KeyPair generate();

// The signature of data with the private key; empty when the key is not 32 bytes of hex.
QByteArray sign(const QByteArray &data, const QString &privateHex);

// Whether signature is a valid signature of data under the public key. A key that is not
// 32 bytes of hex, or a signature that is not 64 bytes, never verifies.
bool verify(const QByteArray &data, const QByteArray &signature, const QString &publicHex);

// The whole contents of a program or signature file; nothing when it cannot be read or
// holds more than maxBytes (when maxBytes is not negative).
std::optional<QByteArray> readFile(const QString &path, qint64 maxBytes = -1);

// verify() with the contents of two files; false when either cannot be read.
bool verifyFile(const QString &path, const QString &signaturePath, const QString &publicHex);

} // namespace tv::signature
