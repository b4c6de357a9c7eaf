// Replays the answers kept for fuzzing the list routines.
#include "tests/player/session/list_check.h"
#include "tests/support/input_check.h"

#include <gtest/gtest.h>

namespace {

TEST(ListCorpus, EveryAnswerGivesOnlyNamesInTheirFolder)
{
    const QString problem =
        tv::test::replayCorpus(QStringLiteral(TOVIREAD_LIST_CORPUS_DIR), tv::test::checkLists);
    EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
}

} // namespace
