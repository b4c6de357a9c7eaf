#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

// The store's side of the book-opening tests: extractors installed as the store's "pass.dll",
// and page archives written the way the content tool writes them.
namespace tv::test {

using ArchiveFiles = QList<std::pair<QString, QByteArray>>; // name in the archive, content

// Installs the built toviread-pass as the store's extractor.
bool installExtractor();
// Installs a stand-in extractor that appends each of its arguments as one line, then "--", to
// record, and does nothing else.
bool installArgvRecorder(const QString &record);
// Installs an extractor that records its arguments as installArgvRecorder's does, then runs
// as the built toviread-pass with the same arguments and environment.
bool installRecordingExtractor(const QString &record);
// Installs a stand-in extractor that never ends by itself.
bool installHangingExtractor();
// The argument vectors a recorder wrote, one list per run.
QList<QStringList> recordedRuns(const QString &record);

// Writes a RAR5 archive with encrypted headers holding files, with the ArchivePassword setting.
bool writePageArchive(const QString &path, const ArchiveFiles &files);

// A book folder as a person makes it for `toviread-pack book`: book.ini with index, title and
// two cover pictures, and one folder per page with page.ini, a spread picture of some size
// and the given number of sound files, whose bytes sound() tells.
class HandMadeBook
{
public:
    struct PageSpec
    {
        QString templateText;
        int sounds;
    };

    HandMadeBook(const QString &index, const QList<PageSpec> &pages);

    static QByteArray sound(int page, int k);
    QString path() const { return m_dir.path(); }
    bool write(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
};

// Runs build/bin/toviread-pack with args; the exit code (-1 when it did not end normally) and
// what it printed.
struct PackRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
PackRun pack(const QStringList &args);

// Decodes the content cipher container into plain; true when it was whole.
bool decodeContainer(const QString &container, const QString &plain);

// Runs the built toviread-pass on archive into folder, as the player does; true on exit 0.
bool extractWithPass(const QString &archive, const QString &folder);

// Checks an unpacked page of a HandMadeBook (page from 0): exactly 1.gif and 1.mp3 to
// sounds.mp3, the sounds decoding to their bytes and 1.gif to a GIF of the spread size.
// "" when all is right, else what is wrong.
QString checkPageFolder(const QString &folder, int page, int sounds);

// Every file below folder, as paths relative to it, sorted.
QStringList filesBelow(const QString &folder);

} // namespace tv::test
