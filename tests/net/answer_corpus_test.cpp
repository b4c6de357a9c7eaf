// Replays the answers kept for fuzzing the HTTP answer reader: each reads alike whole and in
// pieces, within every cap.
#include "tests/net/answer_check.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(AnswerCorpus, EveryAnswerReadsAlikeWholeAndInPieces)
{
    const QDir corpus(QStringLiteral(TOVIREAD_ANSWER_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString problem = tv::test::checkAnswer(input.readAll());
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(name) << ": " << qPrintable(problem);
    }
}

} // namespace
