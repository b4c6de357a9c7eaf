// The fast key stream against the format's byte-by-byte definition.
#include "tests/support/support.h"
#include "player/content/key_stream.h"
#include "tests/player/content/container_format.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::content::KeyStream;

TEST(KeyStream, MatchesTheDefinitionForEveryKeyLengthAndBufferSize)
{
    // Key lengths from the smallest accepted to the largest written; buffer sizes around the
    // word size, the chunk size and beyond one precomputed stream.
    const int keyLengths[] = {2, 3, 9, 100, 151, 200, 255};
    const qsizetype sizes[] = {0, 1, 7, 8, 9, 1000, 102399, 102400, 102401, 250007};
    for (const int keyLength : keyLengths) {
        const QByteArray keyBlock = tv::test::patternKeyBlock(keyLength, keyLength);
        const KeyStream keys(keyBlock);
        for (const qsizetype size : sizes) {
            const QByteArray plain = randomBytes(size, quint32(size + keyLength));
            QByteArray fast = plain;
            keys.xorBlock(fast.data(), fast.size());
            EXPECT_EQ(fast, tv::test::scrambleBuffer(plain, keyBlock))
                << "key length " << keyLength << ", " << size << " bytes";
            keys.xorBlock(fast.data(), fast.size());
            EXPECT_EQ(fast, plain) << "scrambling twice restores the data";
        }
    }
}

TEST(KeyStream, RandomKeyBlocksStoreTheirLengthInTheFirstByte)
{
    QRandomGenerator rng(42);
    for (int i = 0; i < 200; ++i) {
        const QByteArray block = KeyStream::random(rng).keyBlock();
        ASSERT_GE(block.size(), 100);
        ASSERT_LE(block.size(), 200);
        EXPECT_EQ(uchar(block[0]), block.size());
    }
}

} // namespace
