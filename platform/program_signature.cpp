/*
 * Builds the message that binds a name to file bytes, and signs or verifies it through the general
 * signature helpers.
 */
#include "platform/program_signature.h"

#include "platform/signature.h"

namespace tv::signature {

QByteArray programMessage(const QString &name, const QByteArray &bytes)
{
    return name.toUtf8() + '\0' + bytes;
}

QByteArray signProgram(const QString &name, const QByteArray &bytes, const QString &privateHex)
{
    return sign(programMessage(name, bytes), privateHex);
}

bool verifyProgram(const QString &name, const QString &path, const QString &signaturePath,
                   const QString &publicHex)
{
    // An empty name is refused before either file is read.
    if (name.isEmpty())
        return false;
    const auto bytes = readFile(path);
    const auto signature = readFile(signaturePath);
    // Both files must be readable; if either is missing, the result is false without calling
    // verify.
    return bytes && signature && verify(programMessage(name, *bytes), *signature, publicHex);
}

} // namespace tv::signature
