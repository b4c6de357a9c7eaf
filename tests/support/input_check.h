#pragma once

// The two uses of a check that reads one input and says what went wrong ("" when nothing
// did): the body of a libFuzzer target, and the replay of its corpus in an ordinary test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tv::test {

using InputCheck = QString (*)(const QByteArray &input);

// A fuzz target's run of one input: aborts with the problem the check found.
inline int fuzzOne(const char *target, const uint8_t *data, size_t size, InputCheck check)
{
    const QString problem = check(QByteArray(reinterpret_cast<const char *>(data),
                                             qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", target, qPrintable(problem));
        std::abort();
    }
    return 0;
}

// The check run on every file of a corpus folder: "" when it passed them all (and there was
// at least one), else the first file's name and problem.
inline QString replayCorpus(const QString &folder, InputCheck check)
{
    const QDir corpus(folder);
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty())
        return QStringLiteral("no inputs in ") + folder;
    for (const QString &name : names) {
        QFile input(corpus.filePath(name));
        if (!input.open(QIODevice::ReadOnly))
            return name + QStringLiteral(": cannot be read");
        if (const QString problem = check(input.readAll()); !problem.isEmpty())
            return name + QStringLiteral(": ") + problem;
    }
    return {};
}

} // namespace tv::test
