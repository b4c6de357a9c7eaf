#include "rar/rar5/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <memory>

namespace tv::rar::rar5 {

namespace {

using Block = std::array<std::uint8_t, 32>;

struct MacFree
{
    void operator()(EVP_MAC *mac) const { EVP_MAC_free(mac); }
    void operator()(EVP_MAC_CTX *ctx) const { EVP_MAC_CTX_free(ctx); }
};

// HMAC-SHA256 with one key, reused for many messages.
class HmacSha256
{
public:
    explicit HmacSha256(const std::uint8_t *key, std::size_t keySize)
        : m_mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr))
    {
        if (!m_mac)
            return;
        m_ctx.reset(EVP_MAC_CTX_new(m_mac.get()));
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
        static const std::uint8_t kEmpty = 0;
        if (m_ctx && EVP_MAC_init(m_ctx.get(), keySize ? key : &kEmpty, keySize, params) != 1)
            m_ctx.reset();
    }

    bool mac(const std::uint8_t *data, std::size_t size, Block &out)
    {
        std::size_t written = 0;
        return m_ctx && EVP_MAC_init(m_ctx.get(), nullptr, 0, nullptr) == 1
               && EVP_MAC_update(m_ctx.get(), data, size) == 1
               && EVP_MAC_final(m_ctx.get(), out.data(), &written, out.size()) == 1
               && written == out.size();
    }

private:
    std::unique_ptr<EVP_MAC, MacFree> m_mac;
    std::unique_ptr<EVP_MAC_CTX, MacFree> m_ctx;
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
    SHA256(check.data(), check.size(), digest.data());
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
