#include "rar/rar4/key29.h"

#include "rar/rar4/sha1.h"
#include "rar/text.h"

#include <vector>

namespace tv::rar {

namespace {
constexpr std::uint32_t kRounds = 0x40000;
}

Key29 deriveKey29(const std::string &password, const Salt *salt)
{
    // The password as UTF-16LE, followed by the salt. The buffer is hashed again and again,
    // and the hashing rewrites it when it is long (see Sha1).
    std::vector<std::uint8_t> seed;
    for (const char16_t c : utf8ToUtf16(password)) {
        seed.push_back(static_cast<std::uint8_t>(c & 0xff));
        seed.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (salt != nullptr)
        seed.insert(seed.end(), salt->begin(), salt->end());

    Key29 result;
    Sha1 sha;
    for (std::uint32_t i = 0; i < kRounds; ++i) {
        sha.updateRewriting(seed.data(), seed.size());
        const std::uint8_t counter[3] = {static_cast<std::uint8_t>(i),
                                         static_cast<std::uint8_t>(i >> 8),
                                         static_cast<std::uint8_t>(i >> 16)};
        sha.update(counter, sizeof counter);
        // Each sixteenth of the way, the last byte of the digest so far is one IV byte.
        if (i % (kRounds / 16) == 0)
            result.iv[i / (kRounds / 16)] = sha.digest()[19];
    }
    const Sha1::Digest digest = sha.digest();
    // The key is the first four digest words, each stored little-endian.
    for (int word = 0; word < 4; ++word)
        for (int byte = 0; byte < 4; ++byte)
            result.key[word * 4 + byte] = digest[word * 4 + 3 - byte];
    return result;
}

const Key29 *Key29Cache::get(const Salt *salt)
{
    const std::pair<bool, Salt> id{salt != nullptr, salt != nullptr ? *salt : Salt{}};
    auto it = m_keys.find(id);
    if (it == m_keys.end()) {
        if (m_keys.size() >= m_maxKeys)
            return nullptr;
        it = m_keys.emplace(id, deriveKey29(m_password, salt)).first;
    }
    return &it->second;
}

} // namespace tv::rar
