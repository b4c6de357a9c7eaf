#include "platform/number.h"

#include <gtest/gtest.h>

namespace {

TEST(Number, LeadingDigits)
{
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

} // namespace
