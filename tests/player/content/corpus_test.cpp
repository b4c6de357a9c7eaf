// Replays the inputs kept from fuzzing: each decodes correctly or is rejected cleanly.
#include "tests/player/content/decode_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every file in the corpus folder is read in name order and checked with one shared work folder.
// An empty answer from checkDecode passes; otherwise the file name and the problem are reported.
// An empty corpus fails, so a wrong folder cannot pass unnoticed.
TEST(CryptCorpus, EveryInputDecodesOrIsRejectedCleanly)
{
    const QDir corpus(QStringLiteral(TOVIREAD_CORPUS_DIR));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
    QTemporaryDir work;
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QString problem = tv::test::checkDecode(input.readAll(), work.path());
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(name) << ": " << qPrintable(problem);
    }
}

} // namespace
