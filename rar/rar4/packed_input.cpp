/*
 * Hands out one entry's packed bytes by reading the archive in chunks of up to 64 KiB, decrypting
 * each whole chunk in place when a cipher is set, and copying from the staged chunk on demand.
 */
#include "rar/rar4/packed_input.h"

#include <algorithm>
#include <cstring>

namespace tv::rar {

namespace {
constexpr std::size_t kChunk = 64 * 1024; // a multiple of the AES block
}

PackedInput::PackedInput(FileInput &file, std::uint64_t offset, std::uint64_t size,
                         std::optional<AesCbc> cipher)
    : m_file(file), m_offset(offset), m_remaining(size), m_cipher(std::move(cipher))
{
    // A ciphertext that is not whole blocks marks the input failed at once, so read returns 0.
    if (m_cipher && size % AesCbc::kBlock != 0)
        m_ok = false;
}

std::size_t PackedInput::read(std::uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size && m_ok) {
        if (m_stagedPos == m_staged.size()) {
            if (m_remaining == 0)
                break;
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, kChunk));
            m_staged.resize(piece);
            m_stagedPos = 0;
            // The file is repositioned before each chunk, so its position between calls does not
            // matter.
            m_file.seek(m_offset);
            if (!m_file.readExact(m_staged.data(), piece)
                || (m_cipher && !m_cipher->update(m_staged.data(), m_staged.data(), piece))) {
                m_ok = false;
                m_staged.clear();
                break;
            }
            m_offset += piece;
            m_remaining -= piece;
        }
        const std::size_t n = std::min(size - done, m_staged.size() - m_stagedPos);
        std::memcpy(data + done, m_staged.data() + m_stagedPos, n);
        m_stagedPos += n;
        done += n;
    }
    return done;
}

} // namespace tv::rar
