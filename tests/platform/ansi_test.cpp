#include "platform/ansi.h"

#include <gtest/gtest.h>

namespace {

TEST(Ansi, RoundTripsAndByteLengths)
{
    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {QString::fromUtf8("提示"), "\xCC\xE1\xCA\xBE"},
        {QString::fromUtf8("a出错b"), "a\xB3\xF6\xB4\xED" "b"},
        {QString::fromUtf8("d:\\toviread\\temp\\书"), "d:\\toviread\\temp\\\xCA\xE9"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tv::ansi::fromUnicode(c.text), c.bytes) << qPrintable(c.text);
        EXPECT_EQ(tv::ansi::toUnicode(c.bytes), c.text) << qPrintable(c.text);
        EXPECT_EQ(tv::ansi::byteLength(c.text), c.bytes.size()) << qPrintable(c.text);
    }
}

TEST(Ansi, UnmappableCharactersBecomeOneQuestionMarkEach)
{
    // An emoji (outside the BMP) and a Hangul syllable have no GBK code.
    EXPECT_EQ(tv::ansi::fromUnicode(QString::fromUtf8("x😀y한z")), "x?y?z");
}

TEST(Ansi, InvalidBytesDecodeToReplacementWithoutLosingTheRest)
{
    // 0xFF is no character of the code page; a lead byte at the very end is cut off.
    EXPECT_EQ(tv::ansi::toUnicode("a\xFF" "b\xB3"), QString::fromUtf8("a\uFFFDb\uFFFD"));
    // 0x80 is the euro sign in code page 936, as on Windows.
    EXPECT_EQ(tv::ansi::toUnicode("\x80"), QString::fromUtf8("€"));
}

} // namespace
