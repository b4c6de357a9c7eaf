#pragma once

// RAR5 encryption keys: PBKDF2-HMAC-SHA256 over the password and a 16-byte salt, one chain of
// iterations giving three values (the AES-256 key, the key for checksum MACs, the password
// check value). Used by both the reader and the writer.

#include <array>
#include <cstdint>
#include <string>

namespace tv::rar::rar5 {

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kCheckSize = 8;     // password check value
constexpr std::size_t kCheckSumSize = 4;  // its checksum, stored after it
constexpr int kMaxLog2Iterations = 24;    // the format allows larger counts; we refuse them

using Salt = std::array<std::uint8_t, kSaltSize>;
using Iv = std::array<std::uint8_t, kIvSize>;
using Check = std::array<std::uint8_t, kCheckSize>;

struct Keys
{
    std::array<std::uint8_t, 32> key{};     // AES-256
    std::array<std::uint8_t, 32> hashKey{}; // HMAC key for checksums of encrypted files
    Check check{};                          // password check value
};

// Derives the keys for password (UTF-8) with 2^log2Iterations rounds.
Keys deriveKeys(const std::string &password, const Salt &salt, int log2Iterations);

// The 4-byte checksum stored after the password check value.
std::array<std::uint8_t, kCheckSumSize> checkSum(const Check &check);

// Checksums of encrypted files are stored as MACs keyed with Keys::hashKey.
std::uint32_t macCrc32(const Keys &keys, std::uint32_t crc);
std::array<std::uint8_t, 32> macHash(const Keys &keys, const std::array<std::uint8_t, 32> &hash);

// Fills data with random bytes from the system's generator; false when it fails.
bool randomBytes(std::uint8_t *data, std::size_t size);

} // namespace tv::rar::rar5
