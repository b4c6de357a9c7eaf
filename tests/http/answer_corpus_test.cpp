// Replays the answers kept for fuzzing the HTTP answer reader: each reads alike whole and in
// pieces, within every cap.
#include "tests/http/answer_check.h"
#include "tests/support/input_check.h"

#include <gtest/gtest.h>

namespace {

TEST(AnswerCorpus, EveryAnswerReadsAlikeWholeAndInPieces)
{
    const QString problem =
        tv::test::replayCorpus(QStringLiteral(TOVIREAD_ANSWER_CORPUS_DIR), tv::test::checkAnswer);
    EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
}

} // namespace
