// The building blocks of the RAR 1.5 to 2.9 reader, each on small hand-made inputs.

#include "rar/rar4/bit_input.h"
#include "rar/rar4/file_name.h"
#include "rar/rar4/filters29.h"
#include "rar/rar4/huffman.h"
#include "rar/rar4/key29.h"
#include "rar/rar4/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tv::rar {
namespace {

TEST(Rar4FileName, DecodesEveryStoredForm)
{
    struct Case
    {
        const char *what;
        std::vector<std::uint8_t> field;
        bool unicode;
        std::string expected;
    };
    const Case cases[] = {
        {"single-byte with separators", {'a', '\\', 'b', '.', 't'}, false, "a/b.t"},
        {"Latin-1 bytes", {'c', 0xe9}, false, "c\xc3\xa9"},
        {"UTF-8 without compact part", {0xc3, 0xbc, '\\', 'x'}, true, "\xc3\xbc/x"},
        // Compact form: high byte 0x04, then flag byte 0b01'00'10'11 and its operands:
        // 01 low byte with the high byte (U+0443), 00 low byte alone ('!'),
        // 10 a full 16-bit value (U+00E9), 11 a run of 2 copied from the single-byte name at
        // the same position.
        {"compact: all four operations",
         {'x', 'y', 'z', 'a', 'b', 0, 0x04, 0x4b, 0x43, '!', 0xe9, 0x00, 0x00},
         true,
         "\xd1\x83!\xc3\xa9" "ab"},
        // A run with a correction added to the single-byte name, under the high byte.
        {"compact: shifted run", {'A', 'B', 0, 0x04, 0xc0, 0x80, 0x10}, true, "\xd1\x91\xd1\x92"},
        // Surrogate pairs in full values give one character outside the BMP.
        {"compact: surrogate pair",
         {'?', '?', 0, 0x00, 0xa0, 0x35, 0xd8, 0x00, 0xdc},
         true,
         "\xf0\x9d\x90\x80"},
        {"compact: cut short", {'a', 0, 0x00, 0x00}, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeFileName(c.field, c.unicode), c.expected);
    }
}

TEST(Rar4Huffman, DecodesCanonicalCodesAndRejectsBadTables)
{
    // Lengths 2,1,3,3: codes B=0, A=10, C=110, D=111.
    HuffmanDecoder decoder;
    const std::uint8_t lengths[] = {2, 1, 3, 3};
    ASSERT_TRUE(decoder.build(lengths));
    const std::uint8_t bits[] = {0b01011011, 0b10000000}; // 0 10 110 111 0...
    BitInput in(bits);
    std::vector<int> symbols;
    for (int i = 0; i < 5; ++i)
        symbols.push_back(decoder.decode(in));
    EXPECT_EQ(symbols, (std::vector<int>{1, 0, 2, 3, 1}));

    const std::uint8_t oversubscribed[] = {1, 1, 1};
    EXPECT_FALSE(decoder.build(oversubscribed));

    const std::uint8_t incomplete[] = {1}; // only "0" is a code
    ASSERT_TRUE(decoder.build(incomplete));
    const std::uint8_t ones[] = {0xff, 0xff};
    BitInput noCode(ones);
    EXPECT_EQ(decoder.decode(noCode), -1);
}

TEST(Rar4BitInput, ReadsZerosPastTheEndAndSaysSo)
{
    const std::uint8_t bytes[] = {0xa5, 0x0f};
    BitInput in(bytes);
    EXPECT_EQ(in.readBits(4), 0xau);
    EXPECT_EQ(in.readBits(8), 0x50u);
    EXPECT_FALSE(in.overrun());
    EXPECT_EQ(in.readBits(4), 0xfu);
    EXPECT_FALSE(in.overrun());
    EXPECT_EQ(in.readBits(16), 0u);
    EXPECT_TRUE(in.overrun());
}

std::vector<std::uint8_t> runFilter(Filters29::Kind kind, std::vector<std::uint8_t> data,
                                    std::uint32_t r0 = 0, std::uint32_t r1 = 0,
                                    std::uint32_t fileOffset = 0)
{
    Filters29::Pending filter;
    filter.kind = kind;
    filter.length = static_cast<std::uint32_t>(data.size());
    filter.registers[0] = r0;
    filter.registers[1] = r1;
    Filters29::run(filter, data, fileOffset);
    return data;
}

TEST(Rar4Filters, UndoTheirTransforms)
{
    using Kind = Filters29::Kind;
    // CALL targets: absolute 0x10 at offset 1 becomes relative 0x0f; the negative -1 at offset
    // 6 lies before the file's start, so it was shifted by the 16 MB file size.
    EXPECT_EQ(runFilter(Kind::E8, {0xe8, 0x10, 0, 0, 0, 0xe8, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xe8, 0x0f, 0, 0, 0, 0xe8, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0}));
    // E8 ignores JMP (0xe9); E8E9 converts it, counting the file offset in.
    EXPECT_EQ(runFilter(Kind::E8, {0xe9, 0x10, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xe9, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(runFilter(Kind::E8E9, {0xe9, 0x10, 0, 0, 0, 0}, 0, 0, 4),
              (std::vector<std::uint8_t>{0xe9, 0x0b, 0, 0, 0, 0}));
    // Delta: two channels stored one after the other as negated differences.
    EXPECT_EQ(runFilter(Kind::Delta, {0xff, 0xff, 0xfe, 0xfe}, 2),
              (std::vector<std::uint8_t>{1, 2, 2, 4}));
    // Blocks too small for a transform pass through unchanged.
    EXPECT_EQ(runFilter(Kind::Itanium, {1, 2, 3}), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(runFilter(Kind::Rgb, {1, 2}, 3), (std::vector<std::uint8_t>{1, 2}));
}

TEST(Rar4Filters, RecordsWithUnknownProgramsAreRefused)
{
    Filters29 filters;
    std::string why;
    // Four 6-bit numbers: filter 0 (a reset, so a new program), block start 0, block length 4,
    // program size 1; then the program byte. A program's first byte is the XOR of the others,
    // so a lone byte must be 0, or the record is damaged.
    const std::uint8_t damaged[] = {0x00, 0x01, 0x01, 0x1a};
    EXPECT_EQ(filters.add(0xa0, damaged, 0, why), Error::Format) << why;
    // Intact, but no standard program.
    const std::uint8_t unknown[] = {0x00, 0x01, 0x01, 0x00};
    EXPECT_EQ(filters.add(0xa0, unknown, 0, why), Error::Unsupported) << why;
}

std::string hex(const Sha1::Digest &digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Rar4Sha1, HashesStandardVectorsInPiecesOfAnySize)
{
    struct Case
    {
        std::string message;
        std::size_t piece;
        const char *digest;
    };
    const Case cases[] = {
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), 1000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(1000000, 'a'), 99991, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.substr(0, 20));
        Sha1 sha;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(c.message.data());
        for (std::size_t at = 0; at < c.message.size(); at += c.piece)
            sha.update(bytes + at, std::min(c.piece, c.message.size() - at));
        EXPECT_EQ(hex(sha.digest()), c.digest);
    }
}

TEST(Rar4Sha1, RewritingTouchesOnlyBlocksHashedInPlace)
{
    // Short input is buffered, never rewritten; the digest is the ordinary one either way.
    std::vector<std::uint8_t> shortInput(63, 'x');
    Sha1 a;
    a.updateRewriting(shortInput.data(), shortInput.size());
    EXPECT_EQ(shortInput, std::vector<std::uint8_t>(63, 'x'));

    // With 10 bytes already buffered, 140 bytes fill the buffer (54), hash one block in place
    // (bytes 54 to 117) and buffer the rest: only that block changes.
    const std::vector<std::uint8_t> original(140, 'y');
    std::vector<std::uint8_t> input = original;
    Sha1 plain, rewriting;
    const std::uint8_t head[10] = {};
    plain.update(head, 10);
    rewriting.update(head, 10);
    plain.update(original.data(), original.size());
    rewriting.updateRewriting(input.data(), input.size());
    EXPECT_EQ(hex(plain.digest()), hex(rewriting.digest()));
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 54, original.begin()));
    EXPECT_FALSE(std::equal(input.begin() + 54, input.begin() + 118, original.begin() + 54));
    EXPECT_TRUE(std::equal(input.begin() + 118, input.end(), original.begin() + 118));
}

// Every distinct salt costs a slow derivation: one archive gets a bounded number of them, and
// salts already derived cost nothing more.
TEST(Rar4Key29Cache, DistinctSaltsAreBudgeted)
{
    Key29Cache cache("password", 2);
    const Salt first{1, 2, 3, 4, 5, 6, 7, 8};
    const Salt second{8, 7, 6, 5, 4, 3, 2, 1};
    const Key29 *key = cache.get(&first);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(cache.get(&first), key);
    EXPECT_NE(cache.get(nullptr), nullptr); // no salt is a key of its own
    EXPECT_EQ(cache.get(&second), nullptr);
    EXPECT_EQ(cache.get(&first), key);
    EXPECT_EQ(Key29Cache("password").get(&second)->key, deriveKey29("password", &second).key);
}

} // namespace
} // namespace tv::rar
