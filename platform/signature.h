#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Ed25519 signatures of program files: a detached signature of 64 raw bytes over the whole
// file, keys written as hex (32 bytes each).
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

// The whole contents of a program or signature file; nothing when it cannot be read.
std::optional<QByteArray> readFile(const QString &path);

// verify() with the contents of two files; false when either cannot be read.
bool verifyFile(const QString &path, const QString &signaturePath, const QString &publicHex);

} // namespace tv::signature
