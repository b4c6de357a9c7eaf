#include "rar/rar5/crypto.h"

// HMAC runs on OpenSSL's plain SHA-256 functions, which OpenSSL 3 marks deprecated in favour of
// EVP. Key derivation runs HMAC 2^15 times per archive; through EVP_MAC each run paid a context
// copy, parameter handling and an allocation (about 40% of the derivation's time), and
// EVP_MAC_fetch loaded the provider's name tables first. Keyed states copied as plain structs
// cost none of that, in the extractor the player starts for every page archive.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace tv::rar::rar5 {

namespace {

using Block = std::array<std::uint8_t, 32>;

// The one-shot SHA256() goes through EVP and its algorithm fetch; this does not.
void sha256(const std::uint8_t *data, std::size_t size, std::uint8_t *out)
{
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, data, size);
    SHA256_Final(out, &ctx);
}

// HMAC-SHA256 with one key, reused for many messages: the hash states after the inner and the
// outer key block are kept, so each message costs the hashing of the message and of one digest.
class HmacSha256
{
public:
    HmacSha256(const std::uint8_t *key, std::size_t keySize)
    {
        std::uint8_t block[SHA256_CBLOCK] = {};
        if (keySize > sizeof block)
            sha256(key, keySize, block);
        else if (keySize > 0)
            std::memcpy(block, key, keySize);
        std::uint8_t pad[SHA256_CBLOCK];
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = block[i] ^ 0x36;
        SHA256_Init(&m_inner);
        SHA256_Update(&m_inner, pad, sizeof pad);
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = block[i] ^ 0x5c;
        SHA256_Init(&m_outer);
        SHA256_Update(&m_outer, pad, sizeof pad);
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~HmacSha256()
    {
        OPENSSL_cleanse(&m_inner, sizeof m_inner);
        OPENSSL_cleanse(&m_outer, sizeof m_outer);
    }
    HmacSha256(const HmacSha256 &) = delete;
    HmacSha256 &operator=(const HmacSha256 &) = delete;

    // data and out may be the same bytes.
    void mac(const std::uint8_t *data, std::size_t size, Block &out) const
    {
        SHA256_CTX ctx = m_inner;
        SHA256_Update(&ctx, data, size);
        SHA256_Final(out.data(), &ctx);
        ctx = m_outer;
        SHA256_Update(&ctx, out.data(), out.size());
        SHA256_Final(out.data(), &ctx);
    }

private:
    SHA256_CTX m_inner;
    SHA256_CTX m_outer;
};

Block hmac(const std::uint8_t *key, std::size_t keySize, const std::uint8_t *data,
           std::size_t size)
{
    Block out{};
    HmacSha256(key, keySize).mac(data, size, out);
    return out;
}

} // namespace

Keys deriveKeys(const std::string &password, const Salt &salt, int log2Iterations)
{
    // PBKDF2 block 1, continued past its iteration count: the running XOR after n rounds is
    // the key, after n + 16 the hash key, after n + 32 the source of the check value.
    HmacSha256 prf(reinterpret_cast<const std::uint8_t *>(password.data()), password.size());
    std::array<std::uint8_t, kSaltSize + 4> first{};
    std::copy(salt.begin(), salt.end(), first.begin());
    first[kSaltSize + 3] = 1;

    Block u{};
    prf.mac(first.data(), first.size(), u);
    Block sum = u;
    Keys keys;
    const std::uint64_t rounds = std::uint64_t{1} << log2Iterations;
    const std::uint64_t marks[3] = {rounds, rounds + 16, rounds + 32};
    Block values[3];
    std::uint64_t round = 1;
    for (int i = 0; i < 3; ++i) {
        for (; round < marks[i]; ++round) {
            prf.mac(u.data(), u.size(), u);
            for (std::size_t k = 0; k < sum.size(); ++k)
                sum[k] ^= u[k];
        }
        values[i] = sum;
    }
    keys.key = values[0];
    keys.hashKey = values[1];
    for (std::size_t k = 0; k < values[2].size(); ++k)
        keys.check[k % kCheckSize] ^= values[2][k];
    return keys;
}

std::array<std::uint8_t, kCheckSumSize> checkSum(const Check &check)
{
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    sha256(check.data(), check.size(), digest.data());
    std::array<std::uint8_t, kCheckSumSize> out{};
    std::copy_n(digest.begin(), out.size(), out.begin());
    return out;
}

std::uint32_t macCrc32(const Keys &keys, std::uint32_t crc)
{
    const std::uint8_t raw[4] = {std::uint8_t(crc), std::uint8_t(crc >> 8),
                                 std::uint8_t(crc >> 16), std::uint8_t(crc >> 24)};
    const Block digest = hmac(keys.hashKey.data(), keys.hashKey.size(), raw, sizeof raw);
    std::uint32_t folded = 0;
    for (std::size_t i = 0; i < digest.size(); ++i)
        folded ^= std::uint32_t{digest[i]} << ((i & 3) * 8);
    return folded;
}

std::array<std::uint8_t, 32> macHash(const Keys &keys, const std::array<std::uint8_t, 32> &hash)
{
    return hmac(keys.hashKey.data(), keys.hashKey.size(), hash.data(), hash.size());
}

bool randomBytes(std::uint8_t *data, std::size_t size)
{
    return RAND_bytes(data, static_cast<int>(size)) == 1;
}

} // namespace tv::rar::rar5
