// Replays the content lists kept for fuzzing the page table and the page templates.
#include "tests/book/template_check.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(PageTemplateCorpus, EveryListGivesPagesInTheirFolderAndKnownTemplates)
{
    const QDir corpus(QStringLiteral(TOVIREAD_TEMPLATE_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString problem = tv::test::checkPageTable(input.readAll());
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(name) << ": " << qPrintable(problem);
    }
}

} // namespace
