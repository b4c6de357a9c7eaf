/*
 * Decodes a container in a given folder and judges the result against the test's own reading of
 * the layout. check writes the bytes as container.tovi, runs cryptFile into plain.out, then
 * compares the output and the folder listing. checkDecode then deletes every file, so one folder
 * can serve input after input.
 */
#include "tests/player/content/decode_check.h"

#include "player/content/crypt_file.h"
#include "tests/player/content/container_format.h"

#include <QDir>
#include <QFile>

namespace tv::test {

namespace {

QString check(const QByteArray &container, const QDir &dir)
{
    const QString cipherPath = dir.filePath("container.tovi");
    const QString plainPath = dir.filePath("plain.out");
    {
        QFile file(cipherPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(container) != container.size())
            return "could not write the container";
    }
    const auto result = tv::content::cryptFile(plainPath, cipherPath, false, QString());
    // Listed after the call and sorted by name, so the expected lists compare entry by entry.
    // Hidden and system files are listed too, so a stray temporary file fails the check.
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot, QDir::Name);
    if (result != tv::content::CryptResult::Done) {
        if (left != QStringList{"container.tovi"})
            return "rejected (" + tv::content::describe(result) + ") but left " + left.join(", ");
        return {};
    }
    // Parsed independently of cryptFile; a decode that this layout reading does not back is a
    // failure in itself.
    const auto parts = readContainer(container);
    if (!parts)
        return "decoded a file whose layout does not hold";
    QFile out(plainPath);
    if (!out.open(QIODevice::ReadOnly))
        return "decoded without an output file";
    if (out.readAll() != parts->plain)
        return "the output differs from the plain data";
    if (left != QStringList{"container.tovi", "plain.out"})
        return "decoded but left " + left.join(", ");
    return {};
}

} // namespace

QString checkDecode(const QByteArray &container, const QString &emptyDir)
{
    const QDir dir(emptyDir);
    const QString problem = check(container, dir);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
    return problem;
}

} // namespace tv::test
