#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Signatures of program files. The program file NAME is served with NAME.sig beside it: one
// line "version N" ending in a line feed (N from 1 to INT_MAX in decimal, no sign, no leading
// zeros), then the 64 raw bytes of an Ed25519 signature, and nothing else. The signed message
// is the label "toviread/program-file", a NUL, the name as UTF-8, a NUL, the version in
// decimal, a NUL, then the bytes. It binds name, version and bytes together: a signed
// extractor cannot be installed as the player, nor a signature of one version pass for
// another. The label starts every message with a text no file name holds, so a signature
// over the bare name and bytes (as older tools made) never verifies.
namespace tv::signature {

// The largest signature file: "version " with ten digits and a line feed, then the signature.
inline constexpr int kMaxSignatureFileBytes = 8 + 10 + 1 + 64;

// The signed message; empty when name is empty or holds a NUL, or version is below 1.
QByteArray programMessage(const QString &name, int version, const QByteArray &bytes);

// The contents of the signature file for the program file bytes named name at version;
// empty when the message or the key is unusable.
QByteArray signProgram(const QString &name, int version, const QByteArray &bytes,
                       const QString &privateHex);

// The version the file at path carries when signaturePath holds a signature file that
// verifies for it, installed as name, under the public key; nothing when it does not, when
// the signature file is not exactly of the form above, or when either file cannot be read.
std::optional<int> verifiedProgramVersion(const QString &name, const QString &path,
                                          const QString &signaturePath,
                                          const QString &publicHex);

} // namespace tv::signature
