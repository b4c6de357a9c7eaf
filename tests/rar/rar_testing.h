#pragma once

// Helpers of the RAR tests: running the extractor and looking at what it left.

#include "rar/archive.h"
#include "tests/rar/hash_sink.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace tv::test {

struct PassRun
{
    int exitCode = -1;
    QString stderrText;
};

// Runs toviread-pass e -O+ -hp<password> archive dest, with environment ("NAME=value") added.
PassRun runPass(const QString &archive, const QString &dest, const QString &password,
                const QStringList &environment = {});

// Runs a program from build/bin; the exit code, or -1 when it did not finish.
int runTool(const QString &program, const QStringList &args,
            const QStringList &environment = {});

// File name -> (size, sha256 hex) of the plain files in dir; entries that are no regular
// file (folders, links) appear with size -1.
struct FileFacts
{
    qint64 size = -1;
    QString sha256;
    bool operator==(const FileFacts &) const = default;
};
QMap<QString, FileFacts> folderFacts(const QString &dir);

// Everything under dir, recursively, as relative paths.
QStringList treeOf(const QString &dir);

QByteArray fileBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);
QByteArray toBytes(const std::vector<std::uint8_t> &bytes);

// Writes an archive a test made to path. With TOVIREAD_SAVE_CRAFTED naming a folder it is
// kept there as well, under the file name of path: that is how such archives join the fuzz
// corpus (tests/rar/corpus), whose replay runs them all again.
void writeCrafted(const QString &path, const std::vector<std::uint8_t> &bytes);

} // namespace tv::test
