#pragma once

#include "rar/archive.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>

namespace tv::test {

// Takes unpacked data and keeps only its SHA-256 and size.
class HashSink final : public rar::Sink
{
public:
    bool write(const std::uint8_t *data, std::size_t size) override;
    QByteArray sha256() const { return m_hash.result(); }
    std::uint64_t size() const { return m_size; }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    std::uint64_t m_size = 0;
};

} // namespace tv::test
