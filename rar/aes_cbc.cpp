/*
 * Wraps an OpenSSL AES-CBC context for raw block ciphering without padding. The constructor picks
 * AES-128 or AES-256 from the key length. On a wrong key or IV size, or an OpenSSL failure, the
 * object is left without a context, and every update call then returns false.
 */
#include "rar/aes_cbc.h"

#include <openssl/evp.h>

#include <climits>

namespace tv::rar {

void AesCbc::Free::operator()(evp_cipher_ctx_st *ctx) const
{
    EVP_CIPHER_CTX_free(ctx);
}

AesCbc::AesCbc(Direction direction, std::span<const std::uint8_t> key,
               std::span<const std::uint8_t> iv)
{
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr || iv.size() != kBlock)
        return;
    std::unique_ptr<evp_cipher_ctx_st, Free> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return;
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), enc) != 1)
        return;
    // With padding off, input must be whole blocks and the output is the same length as the input.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    m_ctx = std::move(ctx);
}

AesCbc::~AesCbc() = default;
AesCbc::AesCbc(AesCbc &&) noexcept = default;
AesCbc &AesCbc::operator=(AesCbc &&) noexcept = default;

bool AesCbc::update(const std::uint8_t *in, std::uint8_t *out, std::size_t size)
{
    if (!m_ctx || size % kBlock != 0)
        return false;
    while (size > 0) {
        // EVP_CipherUpdate takes an int length, so large buffers go in pieces of at most INT_MAX
        // rounded down to a multiple of 16, which keeps each piece whole blocks.
        const int piece = static_cast<int>(size > (INT_MAX & ~15) ? (INT_MAX & ~15) : size);
        int written = 0;
        if (EVP_CipherUpdate(m_ctx.get(), out, &written, in, piece) != 1 || written != piece)
            return false;
        in += piece;
        out += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return true;
}

} // namespace tv::rar
