// The RAR5 LZ decoder on streams long enough to wrap its window, with filters pending across
// the wrap, in one stream and continued as a solid stream.
#include "tests/rar/lz_stream.h"
#include "tests/rar/rar_testing.h"

#include "platform/rar/rar5/unpack.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <random>

namespace tv::test {
namespace {

using rar::rar5::Unpacker;

class MemorySource final : public rar::rar5::ByteSource
{
public:
    explicit MemorySource(std::vector<std::uint8_t> data) : m_data(std::move(data)) {}
    std::ptrdiff_t read(std::uint8_t *data, std::size_t size) override
    {
        const std::size_t piece = std::min(size, m_data.size() - m_pos);
        std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), piece, data);
        m_pos += piece;
        return static_cast<std::ptrdiff_t>(piece);
    }

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

QByteArray sha256(const std::vector<std::uint8_t> &data)
{
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(data.data()), qsizetype(data.size())),
        QCryptographicHash::Sha256);
}

// Makes a stream of literals, near and far matches and DELTA-filtered regions; `window` is
// what the decoder's window holds (filters work on output only), `output` what must come out.
struct Script
{
    std::vector<std::uint8_t> window; // across the whole solid stream
    std::vector<std::uint8_t> output; // of this file
    std::mt19937 random{2024};
    // Stream positions to copy across with one match (the ends of the decoder's ring buffer).
    std::vector<std::uint64_t> straddle;

    std::vector<std::uint8_t> make(std::size_t size, std::uint64_t maxDistance)
    {
        LzStreamWriter lz;
        output.clear();
        while (output.size() < size) {
            const std::uint32_t choice = random() % 100;
            if (!straddle.empty() && window.size() > straddle.front() + 1000) {
                const std::uint64_t distance = window.size() - (straddle.front() - 10);
                straddle.erase(straddle.begin());
                lz.match(50, distance);
                for (std::uint32_t i = 0; i < 50; ++i) {
                    const std::uint8_t b = window[window.size() - distance];
                    window.push_back(b);
                    output.push_back(b);
                }
            } else if (choice < 1 && output.size() + 70000 < size) {
                // A filtered region: the stream holds its DELTA form.
                const std::uint32_t length = 40000 + random() % 30000;
                std::vector<std::uint8_t> plain(length);
                for (std::uint32_t i = 0; i < length; ++i)
                    plain[i] = static_cast<std::uint8_t>(i / 3 + (i % 3) * 50 + random() % 3);
                lz.deltaFilter(0, length, 3);
                for (const std::uint8_t b : deltaEncode(plain, 3)) {
                    lz.literal(b);
                    window.push_back(b);
                }
                output.insert(output.end(), plain.begin(), plain.end());
            } else if (choice < 50 || window.size() < 4) {
                const std::uint32_t run = 1 + random() % 40;
                for (std::uint32_t i = 0; i < run; ++i) {
                    const auto b = static_cast<std::uint8_t>(random() % 7 + 'a');
                    lz.literal(b);
                    window.push_back(b);
                    output.push_back(b);
                }
            } else {
                const std::uint64_t reach = std::min<std::uint64_t>(window.size(), maxDistance);
                const std::uint64_t distance = 1 + random() % reach;
                const std::uint32_t length = 5 + random() % (choice < 95 ? 60 : 3000);
                lz.match(length, distance);
                for (std::uint32_t i = 0; i < length; ++i) {
                    const std::uint8_t b = window[window.size() - distance];
                    window.push_back(b);
                    output.push_back(b);
                }
            }
            if (lz.pendingBytes() > 300000)
                lz.endBlock();
        }
        return lz.finish();
    }
};

TEST(Unpack, StreamLongerThanTheWindowWithFilters)
{
    Script script;
    // 128 KB dictionary: the decoder's smallest window (8 MB) wraps on 20 MB; two matches
    // copy across its end.
    script.straddle = {8u << 20, 16u << 20};
    MemorySource source(script.make(20u << 20, 100000));
    Unpacker unpacker;
    HashSink sink;
    ASSERT_EQ(unpacker.unpack(source, sink, 128 * 1024, false), Unpacker::Result::Ok);
    EXPECT_EQ(sink.size(), script.output.size());
    EXPECT_EQ(sink.sha256(), sha256(script.output));
}

TEST(Unpack, SolidStreamReachesIntoThePreviousFile)
{
    Script script;
    MemorySource first(script.make(6u << 20, 1u << 20));
    const QByteArray firstHash = sha256(script.output);
    MemorySource second(script.make(6u << 20, 4u << 20));
    Unpacker unpacker;
    HashSink one, two;
    ASSERT_EQ(unpacker.unpack(first, one, 8u << 20, false), Unpacker::Result::Ok);
    ASSERT_EQ(unpacker.unpack(second, two, 8u << 20, true), Unpacker::Result::Ok);
    EXPECT_EQ(one.sha256(), firstHash);
    EXPECT_EQ(two.sha256(), sha256(script.output));

    // The same second file without the first one's dictionary is damaged data.
    Unpacker fresh;
    HashSink three;
    MemorySource again(script.make(1u << 20, 4u << 20));
    EXPECT_NE(fresh.unpack(again, three, 8u << 20, false), Unpacker::Result::Ok);
}

TEST(Unpack, CutStreamIsAnError)
{
    Script script;
    std::vector<std::uint8_t> stream = script.make(1u << 20, 100000);
    stream.resize(stream.size() / 2);
    MemorySource source(std::move(stream));
    Unpacker unpacker;
    HashSink sink;
    EXPECT_NE(unpacker.unpack(source, sink, 1u << 20, false), Unpacker::Result::Ok);
}

} // namespace
} // namespace tv::test
