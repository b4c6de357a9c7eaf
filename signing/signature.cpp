/*
 * Wraps OpenSSL Ed25519 behind hex keys. keyBytes strictly parses a 32-byte key. sign and verify
 * each build a one-shot key and digest context, and the RAII wrappers free both on every return.
 * readFile serves verifyFile and the program signature code.
 */
#include "signing/signature.h"

#include <QFile>

#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <optional>

namespace tv::signature {

namespace {

constexpr int kKeyBytes = 32;

struct PkeyFree
{
    // Deleters for unique_ptr, so keys and contexts are freed on every early return.
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// 32 bytes from 64 hex digits (blanks around them allowed); nothing for anything else.
std::optional<QByteArray> keyBytes(const QString &hex)
{
    // Only the surrounding blanks are trimmed. The isxdigit loop is needed because
    // QByteArray::fromHex skips characters it cannot read rather than failing.
    const QByteArray text = hex.trimmed().toLatin1();
    if (text.size() != 2 * kKeyBytes)
        return std::nullopt;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(text);
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

std::optional<QByteArray> readFile(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte over the cap tells a file that is too big.
    QByteArray data = maxBytes < 0 ? file.readAll() : file.read(maxBytes + 1);
    // A read error, or reading more than maxBytes, gives nothing; with the default of -1 there is
    // no cap.
    if (file.error() != QFileDevice::NoError || (maxBytes >= 0 && data.size() > maxBytes))
        return std::nullopt;
    return data;
}

KeyPair generate()
{
    EVP_PKEY *raw = nullptr;
    // The context is freed when it leaves scope, including on the failed keygen paths.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0)
        return {};
    // The generated key is owned at once, so both failed exports below still free it.
    const Pkey key(raw);
    QByteArray privateKey(kKeyBytes, '\0');
    QByteArray publicKey(kKeyBytes, '\0');
    size_t privateSize = kKeyBytes;
    size_t publicSize = kKeyBytes;
    auto *privateOut = reinterpret_cast<unsigned char *>(privateKey.data());
    auto *publicOut = reinterpret_cast<unsigned char *>(publicKey.data());
    // Exports the 32-byte seed and public key; the size arguments go in as buffer sizes and come
    // back as the lengths written.
    if (EVP_PKEY_get_raw_private_key(key.get(), privateOut, &privateSize) <= 0
        || EVP_PKEY_get_raw_public_key(key.get(), publicOut, &publicSize) <= 0)
        return {};
    return {QString::fromLatin1(privateKey.toHex()), QString::fromLatin1(publicKey.toHex())};
}

QByteArray sign(const QByteArray &data, const QString &privateHex)
{
    const auto seed = keyBytes(privateHex);
    if (!seed)
        return {};
    const Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(*seed),
                                                kKeyBytes));
    const MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so md is null and signing is the one-shot EVP_DigestSign.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0)
        return {};
    QByteArray signature(kSignatureBytes, '\0');
    size_t size = kSignatureBytes;
    // A result of any length other than 64 is treated as failure.
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       bytes(data), size_t(data.size()))
            <= 0
        || size != kSignatureBytes)
        return {};
    return signature;
}

bool verify(const QByteArray &data, const QByteArray &signature, const QString &publicHex)
{
    const auto publicKey = keyBytes(publicHex);
    if (!publicKey || signature.size() != kSignatureBytes)
        return false;
    const Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(*publicKey),
                                               kKeyBytes));
    const MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) <= 0)
        return false;
    // Only 1 means valid; zero and negative error codes both give false.
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(data),
                            size_t(data.size()))
        == 1;
}

bool verifyFile(const QString &path, const QString &signaturePath, const QString &publicHex)
{
    // Both files are read whole, with no cap. The signature file must hold just the 64 raw bytes,
    // not the version-line form used for program files.
    const auto data = readFile(path);
    const auto signature = readFile(signaturePath);
    return data && signature && verify(*data, *signature, publicHex);
}

} // namespace tv::signature
