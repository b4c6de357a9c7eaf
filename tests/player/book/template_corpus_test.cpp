// Replays the content lists kept for fuzzing the page table and the page templates.
#include "tests/player/book/template_check.h"
#include "tests/support/input_check.h"

#include <gtest/gtest.h>

namespace {

TEST(PageTemplateCorpus, EveryListGivesPagesInTheirFolderAndKnownTemplates)
{
    const QString problem = tv::test::replayCorpus(QStringLiteral(TOVIREAD_TEMPLATE_CORPUS_DIR),
                                                   tv::test::checkPageTable);
    EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
}

} // namespace
