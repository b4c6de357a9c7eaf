#pragma once

// AES in CBC mode without padding, 128- or 256-bit keys, streamed: update() may be called any
// number of times with whole 16-byte blocks; the chaining value carries over between calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct evp_cipher_ctx_st;

namespace tv::rar {

class AesCbc
{
public:
    enum class Direction { Decrypt, Encrypt };
    static constexpr std::size_t kBlock = 16;

    // key is 16 or 32 bytes, iv 16 bytes. valid() is false when OpenSSL refuses them.
    AesCbc(Direction direction, std::span<const std::uint8_t> key,
           std::span<const std::uint8_t> iv);
    ~AesCbc();
    AesCbc(AesCbc &&) noexcept;
    AesCbc &operator=(AesCbc &&) noexcept;

    bool valid() const { return m_ctx != nullptr; }

    // Transforms size bytes (a multiple of kBlock) from in to out; in == out is allowed.
    bool update(const std::uint8_t *in, std::uint8_t *out, std::size_t size);

private:
    struct Free
    {
        void operator()(evp_cipher_ctx_st *ctx) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, Free> m_ctx;
};

} // namespace tv::rar
