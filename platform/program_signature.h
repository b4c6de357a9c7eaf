#pragma once

#include <QByteArray>
#include <QString>

// Signatures of program files. The signed message binds the file's name to its bytes: the
// name as UTF-8, one NUL, then the bytes. A validly signed file therefore verifies only under
// the name it was signed for: a signed extractor cannot be installed as the player.
namespace tv::signature {

QByteArray programMessage(const QString &name, const QByteArray &bytes);

// The signature of the program file bytes named name; empty when the key is unusable.
QByteArray signProgram(const QString &name, const QByteArray &bytes, const QString &privateHex);

// Whether the file at path, installed as name, carries a valid signature (the contents of
// signaturePath) under the public key; false when either file cannot be read.
bool verifyProgram(const QString &name, const QString &path, const QString &signaturePath,
                   const QString &publicHex);

} // namespace tv::signature
