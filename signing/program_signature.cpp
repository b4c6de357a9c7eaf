/*
 * Signs and verifies program files. programMessage builds the bytes that are signed from name,
 * version and contents. signProgram returns the signature file contents. verifiedProgramVersion
 * parses that file strictly, rebuilds the message with the version it states, and checks the
 * signature.
 */
#include "signing/program_signature.h"

#include "platform/number.h"
#include "signing/signature.h"

namespace tv::signature {

namespace {

constexpr char kLabel[] = "toviread/program-file";
constexpr char kVersionKey[] = "version ";

struct SignatureFile
{
    int version = 0;
    QByteArray signature;
};

// The version line and the signature, read strictly: the signature is the last 64 bytes, and
// everything before it must be exactly "version N\n".
std::optional<SignatureFile> parseSignatureFile(const QByteArray &data)
{
    // At least one byte must precede the 64 signature bytes, and the whole file is capped at 83
    // bytes.
    if (data.size() <= kSignatureBytes || data.size() > kMaxSignatureFileBytes)
        return std::nullopt;
    const QByteArrayView line(data.constData(), data.size() - kSignatureBytes);
    if (!line.startsWith(kVersionKey) || !line.endsWith('\n'))
        return std::nullopt;
    // sizeof counts the terminating NUL, so the key is 8 characters.
    const qsizetype keySize = qsizetype(sizeof kVersionKey) - 1;
    // Takes the text between the key and the final line feed; "version 12\n" gives "12". Anything
    // number::strictPositive rejects yields nothing.
    const auto version = number::strictPositive(line.sliced(keySize, line.size() - keySize - 1));
    if (!version)
        return std::nullopt;
    return SignatureFile{*version, data.right(kSignatureBytes)};
}

} // namespace

QByteArray programMessage(const QString &name, int version, const QByteArray &bytes)
{
    const QByteArray utf8 = name.toUtf8();
    // A NUL inside the name would blur the NUL-separated fields, so such names give no message.
    if (utf8.isEmpty() || utf8.contains('\0') || version < 1)
        return {};
    return QByteArray(kLabel) + '\0' + utf8 + '\0' + QByteArray::number(version) + '\0' + bytes;
}

QByteArray signProgram(const QString &name, int version, const QByteArray &bytes,
                       const QString &privateHex)
{
    const QByteArray message = programMessage(name, version, bytes);
    const QByteArray signature = message.isEmpty() ? QByteArray() : sign(message, privateHex);
    if (signature.isEmpty())
        return {};
    // Produces exactly the form that parseSignatureFile accepts.
    return kVersionKey + QByteArray::number(version) + '\n' + signature;
}

std::optional<int> verifiedProgramVersion(const QString &name, const QString &path,
                                          const QString &signaturePath,
                                          const QString &publicHex)
{
    // The cap stops an oversized signature file from being read in full.
    const auto data = readFile(signaturePath, kMaxSignatureFileBytes);
    const auto parsed = data ? parseSignatureFile(*data) : std::nullopt;
    if (!parsed)
        return std::nullopt;
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    // The message uses the version from the signature file, so a signature made for another
    // version fails.
    const QByteArray message = programMessage(name, parsed->version, *bytes);
    if (message.isEmpty() || !verify(message, parsed->signature, publicHex))
        return std::nullopt;
    return parsed->version;
}

} // namespace tv::signature
