// Replays the answers kept for fuzzing the list routines.
#include "tests/session/list_check.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every file in the corpus folder, whose path is fixed at build time, must pass checkLists.
TEST(ListCorpus, EveryAnswerGivesOnlyNamesInTheirFolder)
{
    const QDir corpus(QStringLiteral(TOVIREAD_LIST_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    // An empty folder fails the test, so a wrong corpus path cannot pass with nothing checked.
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString problem = tv::test::checkLists(input.readAll());
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(name) << ": " << qPrintable(problem);
    }
}

} // namespace
