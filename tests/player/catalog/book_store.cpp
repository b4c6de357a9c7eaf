/*
 * Builds what the catalog and book tests run against. It installs programs at the archive
 * extractor's path: the real pass program, a shell script that records its arguments, one that
 * records and then runs pass, and one that only sleeps. It also writes encrypted RAR5 page
 * archives and hand-made book source folders for the pack program, and checks that a packed page
 * folder holds the expected decodable files. Each install first makes the store root; recordings
 * append, so recordedRuns sees every run written to that file.
 */
#include "tests/player/catalog/book_store.h"

#include "rar/rar5/writer.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "player/content/archive_extractor.h"
#include "player/content/crypt_file.h"
#include "tests/support/support.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <vector>

namespace tv::test {

namespace {

bool installScript(const QByteArray &script)
{
    // Removed first so an earlier copy or script is replaced; the result is owner-only read, write
    // and execute.
    QFile::remove(ArchiveExtractor::program());
    QFile file(ArchiveExtractor::program());
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A shell script's lines that append each argument as one line, then "--", to record.
QByteArray recordArguments(const QString &record)
{
    const QByteArray file = "'" + QFile::encodeName(record) + "'";
    // Appends, so each run adds its argument lines and a closing "--"; a file holding two runs
    // reads back as two lists.
    return "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " + file + "\necho -- >> " + file
        + "\n";
}

} // namespace

bool installExtractor()
{
    // QFile::copy does not overwrite, so the old program is removed first.
    QFile::remove(ArchiveExtractor::program());
    return QDir().mkpath(Store::current().root())
        && QFile::copy(binDir() + "/toviread-pass", ArchiveExtractor::program());
}

bool installArgvRecorder(const QString &record)
{
    return QDir().mkpath(Store::current().root())
        && installScript("#!/bin/sh\n" + recordArguments(record));
}

bool installRecordingExtractor(const QString &record)
{
    // exec keeps the same arguments, so the extraction still happens after recording.
    return QDir().mkpath(Store::current().root())
        && installScript("#!/bin/sh\n" + recordArguments(record) + "exec '"
                         + QFile::encodeName(binDir() + "/toviread-pass") + "' \"$@\"\n");
}

bool installHangingExtractor()
{
    // Runs for a minute doing nothing.
    return QDir().mkpath(Store::current().root()) && installScript("#!/bin/sh\nexec sleep 60\n");
}

QList<QStringList> recordedRuns(const QString &record)
{
    QList<QStringList> runs;
    QStringList current;
    // Blank lines are skipped, and lines after the last "--" belong to no run, so an unfinished
    // run is not returned.
    for (const QString &line : QString::fromUtf8(readFile(record)).split(u'\n')) {
        if (line == QLatin1String("--")) {
            runs.append(current);
            current.clear();
        } else if (!line.isEmpty()) {
            current.append(line);
        }
    }
    return runs;
}

bool writePageArchive(const QString &path, const ArchiveFiles &files)
{
    QTemporaryDir work;
    std::vector<rar::rar5::WriterFile> entries;
    for (const auto &[name, content] : files) {
        // Each content goes to a numbered plain file (0, 1, ...) in a scratch folder, and the
        // archive stores it under its own name.
        const QString plain = work.filePath(QString::number(entries.size()));
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        entries.push_back({plain.toStdString(), name.toStdString()});
    }
    // Few key rounds: these archives test the player, not the key derivation.
    return QDir().mkpath(QFileInfo(path).path())
        && rar::rar5::writeArchive(path.toStdString(), entries,
                                   Settings::current().archivePassword().toStdString(),
                                   {.log2Iterations = 4});
}

namespace {

QByteArray picture(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0xc0, 0xff));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), QColor(0xff, 0x40, 0x40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

HandMadeBook::HandMadeBook(const QString &index, const QList<PageSpec> &pages)
{
    // Two covers, a 466 x 579 PNG front and a 300 x 200 JPEG back, and per page a folder "01/",
    // "02/", ... whose spread is 10 pixels wider than the page before it.
    write("book.ini", ("[book]\nindex=" + index
                       + "\ntitle=测试书, 第一册\nfront=f.png\nback=b.jpg\n").toUtf8());
    write("f.png", picture(QSize(466, 579), "PNG"));
    write("b.jpg", picture(QSize(300, 200), "JPG"));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString page = QStringLiteral("%1/").arg(i + 1, 2, 10, QLatin1Char('0'));
        write(page + "page.ini", ("[page]\ntemplate=" + pages[i].templateText + '\n').toUtf8());
        write(page + "spread.png", picture(QSize(640 + 10 * int(i), 400), "PNG"));
        for (int k = 1; k <= pages[i].sounds; ++k)
            write(page + QString::number(k) + ".mp3", sound(int(i), k));
    }
}

QByteArray HandMadeBook::sound(int page, int k)
{
    // The same page and k always give the same bytes: page 0, sound 2 is randomBytes(3200, 2).
    return randomBytes(3000 + 100 * k, quint32(page * 100 + k));
}

bool HandMadeBook::write(const QString &relative, const QByteArray &content) const
{
    const QString target = m_dir.filePath(relative);
    QFile file(target);
    // Parent folders are made first, so "01/page.ini" needs no earlier mkpath.
    return QDir().mkpath(QFileInfo(target).path()) && file.open(QIODevice::WriteOnly)
        && file.write(content) == content.size();
}

PackRun pack(const QStringList &args)
{
    QProcess process;
    process.start(binDir() + "/toviread-pack", args);
    PackRun run;
    // A run that does not finish within 60 seconds comes back as a default PackRun with no output
    // read.
    if (!process.waitForFinished(60000))
        return run;
    // A crash reports exit code -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool decodeContainer(const QString &container, const QString &plain)
{
    return content::cryptFile(plain, container, false) == content::CryptResult::Done;
}

bool extractWithPass(const QString &archive, const QString &folder)
{
    QProcess pass;
    ArchiveExtractor::start(pass, binDir() + "/toviread-pass", archive, folder);
    // True only for a normal exit with code 0 within 30 seconds.
    return pass.waitForFinished(30000) && pass.exitStatus() == QProcess::NormalExit
        && pass.exitCode() == 0;
}

QString checkPageFolder(const QString &folder, int page, int sounds)
{
    QStringList expected{"1.gif"};
    for (int k = 1; k <= sounds; ++k)
        expected.append(QString::number(k) + ".mp3");
    expected.sort();
    // The folder must hold exactly 1.gif and 1.mp3 to sounds.mp3, with no more, hidden files
    // included.
    if (const QStringList found = filesBelow(folder); found != expected)
        return folder + " holds " + found.join(u' ');
    const QTemporaryDir work;
    for (int k = 1; k <= sounds; ++k) {
        const QString plain = work.filePath(QString::number(k));
        // Each sound must decode to HandMadeBook::sound(page, k), the bytes the hand-made book
        // wrote for it.
        if (!decodeContainer(folder + '/' + QString::number(k) + ".mp3", plain)
            || readFile(plain) != HandMadeBook::sound(page, k))
            return folder + '/' + QString::number(k) + ".mp3 does not decode to its sound";
    }
    const QString gif = work.filePath(QStringLiteral("1.gif"));
    if (!decodeContainer(folder + "/1.gif", gif) || QImage(gif, "GIF").size() != QSize(932, 579))
        return folder + "/1.gif does not decode to a GIF of 932 x 579";
    return {};
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files, system files and subfolders count, with paths relative to folder and sorted,
    // so any stray file changes the list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace tv::test
