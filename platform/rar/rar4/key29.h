#pragma once

// The AES-128 key and IV of RAR 2.9 encryption, derived from the password and an 8-byte salt by
// 2^18 rounds of SHA-1. Deriving is slow on purpose, so keys are remembered per salt.

#include <array>
#include <cstdint>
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
    explicit Key29Cache(std::string password) : m_password(std::move(password)) {}
    const Key29 &get(const Salt *salt);

private:
    std::string m_password;
    std::map<std::pair<bool, Salt>, Key29> m_keys;
};

} // namespace tv::rar
