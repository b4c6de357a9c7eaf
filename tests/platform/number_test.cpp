/*
 * Table tests for the number parsers: each case pairs an input with its expected result, and a
 * failing case prints its text.
 */
#include "platform/number.h"

#include <gtest/gtest.h>

namespace {

TEST(Number, LeadingDigits)
{
    // Only spaces are skipped, so a leading tab or minus gives 0. A carriage return or other text
    // ends the digits, and an overlong run saturates at the qint64 maximum.
    const std::pair<QString, qint64> cases[] = {
        {" 1234", 1234},       {"1234\r", 1234},  {"   42abc", 42}, {"", 0},
        {"abc", 0},            {"\t12", 0},       {"-5", 0},        {"12 34", 12},
        {"99999999999999999999999", std::numeric_limits<qint64>::max()},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(tv::number::leadingDigits(text), value) << qPrintable(text);
}

TEST(Number, LenientValue)
{
    // Whitespace is dropped anywhere ("1 2 3" gives 123, "- 3" gives -3), a second point ends the
    // number, and a doubled or lone sign or point gives 0.
    const std::pair<QString, double> cases[] = {
        {"1", 1},          {" 5", 5},       {"-2", -2},      {"0", 0},
        {"-1", -1},        {"abc", 0},      {"", 0},         {"1 2 3", 123},
        {"\t-\n2", -2},    {"3.5.1", 3.5},  {"+7x", 7},      {".5", 0.5},
        {"12abc", 12},     {"- 3", -3},     {"1\r\n", 1},    {"--1", 0},
        {".", 0},          {"-", 0},
    };
    for (const auto &[text, value] : cases)
        EXPECT_DOUBLE_EQ(tv::number::lenientValue(text), value) << qPrintable(text);
}

TEST(Number, StrictPositive)
{
    // Only plain digits from 1 to 2147483647 are accepted, with no sign, leading zero, blank or
    // trailing byte, not even a NUL.
    const std::pair<QByteArray, std::optional<int>> cases[] = {
        {"1", 1},           {"42", 42},         {"2147483647", 2147483647},
        {"0", {}},          {"-1", {}},         {"+1", {}},
        {"01", {}},         {" 1", {}},         {"1 ", {}},
        {"1\n", {}},        {"", {}},           {"abc", {}},
        {"2147483648", {}}, {"99999999999", {}}, {QByteArray("1\0", 2), {}},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(tv::number::strictPositive(text), value) << text.toStdString();
}

TEST(Number, StrictPositive64)
{
    // The range widens to the qint64 maximum; one more, or a unit suffix, gives no value.
    const std::pair<QByteArray, std::optional<qint64>> cases[] = {
        {"1", 1},
        {"1073741824", Q_INT64_C(1073741824)},
        {"2147483648", Q_INT64_C(2147483648)},
        {"9223372036854775807", Q_INT64_C(9223372036854775807)},
        {"9223372036854775808", {}},
        {"99999999999999999999999", {}},
        {"0", {}},
        {"01", {}},
        {"-1", {}},
        {"1 ", {}},
        {"1k", {}},
        {"", {}},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(tv::number::strictPositive64(text), value) << text.toStdString();
}

} // namespace
