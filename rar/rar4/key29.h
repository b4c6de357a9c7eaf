#pragma once

// The AES-128 key and IV of RAR 2.9 encryption, derived from the password and an 8-byte salt by
// 2^18 rounds of SHA-1. Deriving is slow on purpose (about 0.1 s), so keys are
// remembered per salt, and one archive gets a bounded number of them.

#include <array>
#include <cstdint>
#include <cstddef>
#include <map>
#include <string>

namespace tv::rar {

using Salt = std::array<std::uint8_t, 8>;

struct Key29
{
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};
};

// password is UTF-8; salt may be absent (entries written without one).
Key29 deriveKey29(const std::string &password, const Salt *salt);

class Key29Cache
{
public:
    // Distinct salts one archive may use. Real archives use one per archive or one per
    // encrypted file; one with a fresh salt in every tiny header would otherwise cost about
    // 0.1 s per header (a 1 MB archive, some forty minutes).
    static constexpr std::size_t kMaxKeys = 128;

    explicit Key29Cache(std::string password, std::size_t maxKeys = kMaxKeys)
        : m_password(std::move(password)), m_maxKeys(maxKeys)
    {
    }
    // The key for salt; null when it would be one derivation more than allowed.
    const Key29 *get(const Salt *salt);

private:
    std::string m_password;
    std::size_t m_maxKeys;
    std::map<std::pair<bool, Salt>, Key29> m_keys;
};

} // namespace tv::rar
