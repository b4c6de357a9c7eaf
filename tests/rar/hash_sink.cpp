/*
 * Adds each unpacked chunk to a running SHA-256 and its length to the total, and never refuses
 * data.
 */
#include "tests/rar/hash_sink.h"

namespace tv::test {

bool HashSink::write(const std::uint8_t *data, std::size_t size)
{
    m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    m_size += size;
    return true;
}

} // namespace tv::test
