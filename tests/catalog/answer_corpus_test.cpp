// Replays the answers and page titles kept for fuzzing the login answer, the size answer and
// the catalog pages' commands.
#include "tests/catalog/command_check.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ServerAnswerCorpus, EveryAnswerGivesCleanNumbersAndCommands)
{
    const QDir corpus(QStringLiteral(TOVIREAD_ANSWER_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString problem = tv::test::checkServerAnswer(input.readAll());
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(name) << ": " << qPrintable(problem);
    }
}

} // namespace
