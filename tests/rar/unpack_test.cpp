// The RAR5 LZ decoder on streams long enough to wrap its window, with filters pending across
// the wrap, in one stream and continued as a solid stream.
#include "tests/rar/lz_stream.h"
#include "tests/rar/rar5_builder.h"
#include "tests/rar/rar_testing.h"

#include "rar/rar5/unpack.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCryptographicHash>

#include <gtest/gtest.h>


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

TEST(Unpack, StreamLongerThanTheWindowWithFilters)
{
    LzSample script;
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
    LzSample script;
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
    LzSample script;
    std::vector<std::uint8_t> stream = script.make(1u << 20, 100000);
    stream.resize(stream.size() / 2);
    MemorySource source(std::move(stream));
    Unpacker unpacker;
    HashSink sink;
    EXPECT_NE(unpacker.unpack(source, sink, 1u << 20, false), Unpacker::Result::Ok);
}

// An independent reader decodes the same streams: the test's writer and our decoder agree
// with it on the format, not only with each other. With the code filters unar's result is
// the only reference.
TEST(Unpack, UnarReadsTheSameStreams)
{
    const QString unar = QStandardPaths::findExecutable("unar");
    if (unar.isEmpty())
        GTEST_SKIP() << "unar not installed (scripts/setup.sh installs it)";
    for (const bool codeFilters : {false, true}) {
        SCOPED_TRACE(codeFilters ? "E8, E8E9 and ARM filters" : "DELTA filters");
        LzSample sample;
        sample.codeFilters = codeFilters;
        const std::vector<std::uint8_t> stream = sample.make(3u << 20, 100000);
        QTemporaryDir root;
        Rar5File file("data.bin", sample.output);
        file.stream = stream;
        file.compression = rar5Compression(3, 0);
        const std::vector<std::uint8_t> archive = rar5Archive({file});
        writeBytes(root.path() + "/lz.rar",
            QByteArray(reinterpret_cast<const char*>(archive.data()), qsizetype(archive.size())));
        // The stored CRC is of `output`, which with code filters is not what comes out.
        const QStringList unarArgs
            = {"-q", "-f", "-D", "-o", root.path() + "/unar", root.path() + "/lz.rar"};
        const int unarExit = runTool(unar, unarArgs);
        const QByteArray theirs = fileBytes(root.path() + "/unar/data.bin");
        ASSERT_EQ(theirs.size(), qsizetype(sample.output.size()));
        if (codeFilters) { // the filters did change the code
            EXPECT_NE(QCryptographicHash::hash(theirs, QCryptographicHash::Sha256),
                sha256(sample.output));
        } else {
            EXPECT_EQ(unarExit, 0);
            EXPECT_EQ(QCryptographicHash::hash(theirs, QCryptographicHash::Sha256),
                sha256(sample.output));
        }

        MemorySource source(stream);
        Unpacker unpacker;
        HashSink ours;
        ASSERT_EQ(unpacker.unpack(source, ours, 128 * 1024, false), Unpacker::Result::Ok);
        EXPECT_EQ(ours.sha256(), QCryptographicHash::hash(theirs, QCryptographicHash::Sha256));
    }
}

} // namespace
} // namespace tv::test
