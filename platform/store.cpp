/*
 * Maps the drive-D layout onto the configured drive root and manages its folders, the hidden-list
 * entry for the scratch folder, and a one-line version record per program file. Every path is
 * built from m_drive, which the constructor cleans so joins use single slashes.
 */
#include "platform/store.h"

#include "platform/number.h"
#include "platform/private_file.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tv {

namespace {
constexpr auto kScratchName = "temp_tovi";
constexpr auto kHiddenList = ".hidden";
constexpr auto kVersionSuffix = ".version";
// Ten digits and the line feed.
constexpr qint64 kMaxVersionRecordBytes = 11;
} // namespace

// cleanPath drops a trailing slash, so "/x/" and "/x" give the same paths.
Store::Store(QString driveRoot) : m_drive(QDir::cleanPath(std::move(driveRoot))) {}

Store Store::current()
{
    return Store(Settings::current().drive());
}

QString Store::root() const { return m_drive + "/toviread"; }
QString Store::res() const { return root() + "/res"; }
QString Store::sound() const { return root() + "/sound"; }
QString Store::pic() const { return root() + "/pic"; }
QString Store::temp() const { return root() + "/temp"; }
QString Store::scratch() const { return m_drive + '/' + kScratchName; }

QString Store::localPath(const QString &windowsPath) const
{
    QString path = windowsPath;
    path.replace(u'\\', u'/');
    // Only the "d:" drive is mapped: "D:\toviread\res\a.tovi" becomes <drive>/toviread/res/a.tovi,
    // and "d:a" gets a slash added, giving <drive>/a.
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).toLower() == u'd')
        return m_drive + (path.size() > 2 && path.at(2) != u'/' ? "/" : "") + path.mid(2);
    return path;
}

bool Store::createFolders() const
{
    bool ok = true;
    for (const QString &folder : {root(), res(), sound(), pic()})
        ok = QDir().mkpath(folder) && ok;
    // The unpacked archives are for this user only.
    return makePrivateFolder(temp()) && ok;
}

bool Store::scratchHidden() const
{
    QFile list(m_drive + '/' + kHiddenList);
    if (!list.open(QIODevice::ReadOnly))
        return false;
    while (!list.atEnd()) {
        // Lines are trimmed, so trailing blanks or a CRLF ending still match.
        if (QString::fromUtf8(list.readLine()).trimmed() == QLatin1String(kScratchName))
            return true;
    }
    return false;
}

bool Store::createScratch() const
{
    if (!makePrivateFolder(scratch()))
        return false;
    // When the name is already listed, the list is not rewritten.
    if (scratchHidden())
        return true;
    QFile existing(m_drive + '/' + kHiddenList);
    QByteArray content;
    if (existing.open(QIODevice::ReadOnly))
        content = existing.readAll();
    // A last line without a line feed gets one, so the added name starts its own line.
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += QByteArray(kScratchName) + '\n';
    QSaveFile list(existing.fileName());
    // A failed write of the list is ignored; the result depends only on the folder existing with
    // private rights.
    if (list.open(QIODevice::WriteOnly)) {
        list.write(content);
        list.commit();
    }
    return true;
}

QString Store::programVersionPath(const QString &name) const
{
    return root() + '/' + name + kVersionSuffix;
}

int Store::programVersion(const QString &name) const
{
    QFile record(programVersionPath(name));
    if (!record.open(QIODevice::ReadOnly))
        return 0;
    // One byte over the cap tells a record that is too long.
    const QByteArray text = record.read(kMaxVersionRecordBytes + 1);
    // If no line feed ends the bytes read, the version is 0; this covers a cut-off record and one
    // longer than the cap. An 11-digit number still fails strictPositive's range.
    if (!text.endsWith('\n'))
        return 0;
    // chopped(1) drops the line feed; "007\n" or "-1\n" give 0.
    return number::strictPositive(QByteArrayView(text).chopped(1)).value_or(0);
}

bool Store::recordProgramVersion(const QString &name, int version) const
{
    if (version < 1)
        return false;
    QSaveFile record(programVersionPath(name));
    const QByteArray text = QByteArray::number(version) + '\n';
    // commit replaces the old record only after open and a full write succeed; otherwise the old
    // record stays as it was.
    return record.open(QIODevice::WriteOnly) && record.write(text) == text.size()
        && record.commit();
}

} // namespace tv
