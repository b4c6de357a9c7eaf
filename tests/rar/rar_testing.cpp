/*
 * Test helpers around child processes and files. runPass and runTool start a program with extra
 * environment variables and wait with a time limit. folderFacts and treeOf describe what an
 * extraction left in a folder. The byte helpers read, write and convert file content, and
 * writeCrafted also saves a copy when TOVIREAD_SAVE_CRAFTED is set.
 */
#include "tests/rar/rar_testing.h"

#include "tests/support/support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace tv::test {

namespace {
QProcessEnvironment withAdded(const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    return env;
}
} // namespace

PassRun runPass(const QString &archive, const QString &dest, const QString &password,
                const QStringList &environment)
{
    QProcess process;
    process.setProcessEnvironment(withAdded(environment));
    process.start(binDir() + "/toviread-pass", {"e", "-O+", "-hp" + password, archive, dest});
    PassRun run;
    // A timeout after 120 s or a crash leaves exitCode at -1 and stderrText empty.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.stderrText = QString::fromUtf8(process.readAllStandardError());
    return run;
}

int runTool(const QString &program, const QStringList &args, const QStringList &environment)
{
    QProcess process;
    process.setProcessEnvironment(withAdded(environment));
    // The child's stderr goes straight to the test's own stderr; stdout is captured but never
    // read.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A name with a slash is used as a path, so a tool located elsewhere, such as unar, runs from
    // where it was found.
    process.start(program.contains('/') ? program : binDir() + "/" + program, args);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

QMap<QString, FileFacts> folderFacts(const QString &dir)
{
    QMap<QString, FileFacts> facts;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Only the top level of dir is listed; a symlink, even one to a file, keeps size -1 and an
    // empty hash.
    for (const QFileInfo &info : entries) {
        FileFacts f;
        if (info.isFile() && !info.isSymLink()) {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            f.size = info.size();
            f.sha256 = QString::fromLatin1(hash.result().toHex());
        }
        facts.insert(info.fileName(), f);
    }
    return facts;
}

QStringList treeOf(const QString &dir)
{
    QStringList paths;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(dir).relativeFilePath(it.next());
    // Sorted, so comparisons do not depend on the order in which the iterator walks the tree.
    paths.sort();
    return paths;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

QByteArray toBytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

void writeCrafted(const QString &path, const std::vector<std::uint8_t> &bytes)
{
    writeBytes(path, toBytes(bytes));
    const QString keep = qEnvironmentVariable("TOVIREAD_SAVE_CRAFTED");
    if (!keep.isEmpty())
        writeBytes(keep + "/" + QFileInfo(path).fileName(), toBytes(bytes));
}

} // namespace tv::test
