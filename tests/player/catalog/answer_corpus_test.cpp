// Replays the answers and page titles kept for fuzzing the login answer, the size answer and
// the catalog pages' commands.
#include "tests/player/catalog/command_check.h"
#include "tests/support/input_check.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerAnswerCorpus, EveryAnswerGivesCleanNumbersAndCommands)
{
    const QString problem = tv::test::replayCorpus(QStringLiteral(TOVIREAD_ANSWER_CORPUS_DIR),
                                                   tv::test::checkServerAnswer);
    EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
}

} // namespace
