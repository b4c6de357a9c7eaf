// Trailer fields: what makeField writes, what takeField reads back, and malformed fields.
#include "platform/ansi.h"
#include "player/content/field.h"
#include "player/content/trailer.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using tv::content::makeField;
using tv::content::takeField;

bool printableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 33 || c.unicode() > 126)
            return false;
    }
    return true;
}

TEST(Field, MadeFieldsReadBackWithTheirPadding)
{
    struct Case
    {
        QString text;
        qsizetype size;
        qsizetype padding; // characters of padding expected
    };
    const Case cases[] = {
        {"marblecanyons640517", 20, 1},
        {"XQDM", 10, 6},
        {"", 0, 0},
        {"", 12, 12},
        {"图书", 10, 6},        // two characters, four bytes in code page 936
        {"图书", 3, 0},         // longer in bytes than the size: no padding
        {"a|b|c", 0, 0},        // separators inside the text
        {"123", 5, 2},          // a text that starts with digits
        {"/d/toviread/temp/第一本/1.gif", 0, 0},
    };
    QRandomGenerator rng(1);
    for (const Case &c : cases) {
        const QString field = makeField(c.text, c.size, false, rng);
        const QString prefix = QString::number(c.text.size()) + "|" + c.text;
        const QString inner = field.mid(field.indexOf('|') + 1);
        EXPECT_EQ(field.left(field.indexOf('|')), QString::number(inner.size())) << qPrintable(field);
        EXPECT_TRUE(inner.startsWith(prefix)) << qPrintable(field);
        EXPECT_EQ(inner.size() - prefix.size(), c.padding) << qPrintable(field);
        EXPECT_TRUE(printableAscii(inner.mid(prefix.size()))) << qPrintable(field);

        QString work = field + "rest";
        EXPECT_EQ(takeField(work), c.text) << qPrintable(field);
        EXPECT_EQ(work, "rest") << qPrintable(field);
    }
}

TEST(Field, MarkerFieldAndBareFiller)
{
    QRandomGenerator rng(2);
    const QString marker = makeField("XQDM", 10, false, rng);
    EXPECT_TRUE(QRegularExpression("^12\\|4\\|XQDM[!-~]{6}$").match(marker).hasMatch()) << qPrintable(marker);

    for (int size = 10; size <= 20; ++size) {
        const QString filler = makeField(QString(), size, true, rng);
        EXPECT_EQ(filler.size(), size);
        EXPECT_TRUE(printableAscii(filler)) << qPrintable(filler);
    }
}

TEST(Field, TextsTheCodePageCannotHoldStillParse)
{
    // Stored as "?" and counted after that replacement, so the fields after it stay in step.
    QRandomGenerator rng(3);
    const QString texts[] = {QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), // outside the BMP
                             QString::fromUtf8("\xED\x95\x9C\xEA\xB8\x80")}; // Hangul
    for (const QString &text : texts) {
        const QByteArray bytes = tv::ansi::fromUnicode(makeField(text, 0, false, rng)
                                                       + makeField("XQDM", 10, false, rng));
        QString work = tv::ansi::toUnicode(bytes);
        EXPECT_EQ(takeField(work), tv::ansi::toUnicode(tv::ansi::fromUnicode(text)));
        EXPECT_EQ(takeField(work), "XQDM");
    }
}

TEST(Field, MalformedFieldsGiveEmptyOrShortTexts)
{
    struct Case
    {
        QString work;
        QString field;
        QString rest;
    };
    const Case cases[] = {
        {"", "", ""},
        {"no separator", "", ""},
        {"99|2|ab", "ab", ""},             // a count beyond the end takes what is there
        {"x|2|abrest", "", "2|abrest"},    // no count: an empty inner text
        {"8|xx|abcdefg", "", "fg"},        // no inner count
        {"5|9|abcrest", "abc", "rest"},    // inner count beyond the inner text
        {"4|3abcrest", "", "rest"},        // inner text without a separator
        {"99999999999999999999999|1|a", "a", ""}, // counts too large for any integer
    };
    for (const Case &c : cases) {
        QString work = c.work;
        EXPECT_EQ(takeField(work), c.field) << qPrintable(c.work);
        EXPECT_EQ(work, c.rest) << qPrintable(c.work);
    }
}

TEST(Trailer, MarkerIsTheFourthFieldExactly)
{
    QRandomGenerator rng(4);
    const QByteArray trailer = tv::content::makeTrailer("marblecanyons640517", "/x/图.gif", rng);
    ASSERT_GE(trailer.size(), 16);
    EXPECT_EQ(trailer.right(10).left(4), "XQDM");
    const QByteArray text = trailer.left(trailer.size() - 6);
    EXPECT_TRUE(tv::content::hasMarker(text));

    QByteArray lower = text;
    lower.replace("XQDM", "xqdm");
    EXPECT_FALSE(tv::content::hasMarker(lower));
    // Without the key text field ("23|19|marblecanyons640517" and one padding character) the
    // marker is the third field and the fourth is empty.
    EXPECT_FALSE(tv::content::hasMarker(text.mid(26)));
}

} // namespace
