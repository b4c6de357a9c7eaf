// The RAR5 LZ decoder on streams long enough to wrap its window, with filters pending across
// the wrap, in one stream and continued as a solid stream.
#include "tests/rar/lz_stream.h"
#include "tests/rar/rar_testing.h"

#include "platform/rar/crc32.h"
#include "platform/rar/rar5/fields.h"
#include "platform/rar/rar5/format.h"
#include "platform/rar/rar5/unpack.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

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

// A plain RAR5 archive holding one compressed file whose packed data is stream.
QByteArray archiveOf(const std::vector<std::uint8_t> &stream, const std::vector<std::uint8_t> &plain)
{
    using namespace rar::rar5;
    auto header = [](std::uint64_t type, const std::vector<std::uint8_t> &fields,
                     const std::uint64_t *dataSize) {
        std::vector<std::uint8_t> body;
        putVint(body, type);
        putVint(body, dataSize ? std::uint64_t{HasData} : 0);
        if (dataSize)
            putVint(body, *dataSize);
        body.insert(body.end(), fields.begin(), fields.end());
        std::vector<std::uint8_t> sized;
        putVint(sized, body.size());
        sized.insert(sized.end(), body.begin(), body.end());
        std::vector<std::uint8_t> out;
        putU32(out, rar::crc32(0, sized.data(), sized.size()));
        out.insert(out.end(), sized.begin(), sized.end());
        return out;
    };
    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    auto append = [&out](const std::vector<std::uint8_t> &bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append(header(MainHeader, {0}, nullptr));
    std::vector<std::uint8_t> fields;
    putVint(fields, HasCrc);
    putVint(fields, plain.size());
    putVint(fields, 0x20);
    putU32(fields, rar::crc32(0, plain.data(), plain.size()));
    putVint(fields, 3u << 7); // method 3, 128 KB dictionary
    putVint(fields, 0);
    const std::string name = "data.bin";
    putVint(fields, name.size());
    fields.insert(fields.end(), name.begin(), name.end());
    const std::uint64_t size = stream.size();
    append(header(FileHeader, fields, &size));
    append(stream);
    append(header(EndHeader, {0}, nullptr));
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

// An independent reader decodes the same streams: the test's writer and our decoder agree
// with it on the format, not only with each other.
TEST(Unpack, UnarReadsTheSameStreams)
{
    const QString unar = QStandardPaths::findExecutable("unar");
    if (unar.isEmpty())
        GTEST_SKIP() << "unar not installed (scripts/setup.sh installs it)";
    Script script;
    const std::vector<std::uint8_t> stream = script.make(3u << 20, 100000);
    QTemporaryDir root;
    writeBytes(root.path() + "/lz.rar", archiveOf(stream, script.output));
    ASSERT_EQ(runTool(unar, {"-q", "-f", "-D", "-o", root.path() + "/unar", root.path() + "/lz.rar"}), 0);
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(root.path() + "/unar/data.bin"), QCryptographicHash::Sha256),
              sha256(script.output));
    const PassRun run = runPass(root.path() + "/lz.rar", root.path() + "/ours", "");
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.stderrText);
    EXPECT_EQ(fileBytes(root.path() + "/ours/data.bin"), fileBytes(root.path() + "/unar/data.bin"));
}

} // namespace
} // namespace tv::test
