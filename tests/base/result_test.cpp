// Result<T>: success and failure stay apart where an error text that means success when empty
// would blur them.
#include "base/result.h"

#include <QString>

#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

TEST(Result, EmptyValuesSucceedAndEmptyOrMovedFailuresStillFail)
{
    const Result<std::string> emptyValue = std::string();
    EXPECT_TRUE(emptyValue);
    EXPECT_TRUE(Result<void>());

    const Result<std::string> emptyText = failure("");
    EXPECT_FALSE(emptyText);
    Result<void> failed = failure("");
    EXPECT_FALSE(failed);

    Result<void> moved = failure("cannot write a");
    const Result<void> taken = std::move(moved);
    EXPECT_FALSE(taken);
    EXPECT_EQ(taken.error(), "cannot write a");
    EXPECT_FALSE(moved); // NOLINT(bugprone-use-after-move): still a failure, not a success
}

TEST(Result, QtTextArrivesAsUtf8)
{
    const Result<int> failed = failure(QStringLiteral("找不到 %1").arg(QStringLiteral("bü.gif")));
    EXPECT_EQ(failed.error(), "找不到 bü.gif");
}

TEST(Result, AskingForWhatIsNotThereThrows)
{
    const Result<int> failed = failure("no");
    EXPECT_THROW(static_cast<void>(failed.value()), std::bad_variant_access);
    EXPECT_THROW(static_cast<void>(*failed), std::bad_variant_access);
    const Result<int> three = 3;
    EXPECT_THROW(static_cast<void>(three.error()), std::bad_variant_access);
    EXPECT_THROW(static_cast<void>(Result<void>().error()), std::bad_optional_access);
}

} // namespace
} // namespace tv::test
