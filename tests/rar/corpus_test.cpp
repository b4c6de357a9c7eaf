// The fuzzer's saved corpus, replayed through the extraction the fuzzer runs.
#include "tests/rar/rar_testing.h"

#include "tools/pass/flat_extract.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

TEST(FuzzCorpus, EveryInputGivesAResultOrACleanError)
{
    // TOVIREAD_RAR_CORPUS is a path fixed at build time. An empty folder fails the test rather
    // than passing with nothing checked.
    const QFileInfoList inputs = QDir(TOVIREAD_RAR_CORPUS).entryInfoList(QDir::Files);
    ASSERT_FALSE(inputs.isEmpty()) << "no corpus in " << TOVIREAD_RAR_CORPUS;
    for (const QFileInfo &input : inputs) {
        SCOPED_TRACE(qPrintable(input.fileName()));
        QTemporaryDir root;
        const Result<int> result = pass::extractFlat(
            input.filePath().toStdString(), (root.path() + "/out").toStdString(), "password");
        // A failure must carry a non-empty message.
        EXPECT_TRUE(result || !result.error().empty());
        // The filter keeps every path that is neither "out" nor under "out/". Any survivor means
        // something was written outside the destination.
        EXPECT_EQ(treeOf(root.path()).filter(QRegularExpression("^(?!out(/|$))")), QStringList());
        // The tree must hold no symbolic link at all.
        for (const QString &path : treeOf(root.path()))
            EXPECT_FALSE(QFileInfo(root.path() + "/" + path).isSymLink());
    }
}

} // namespace
} // namespace tv::test
