// toviread-pack rar ARCHIVE FILE... [--password P]: a page archive as the player expects one,
// RAR5 with headers and data encrypted. Files are stored under their file names; the password
// defaults to the ArchivePassword setting.
#include "tools/pack/command.h"

#include "base/result.h"
#include "platform/settings.h"
#include "rar/rar5/writer.h"

#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace tv::pack {

namespace {

// The archive of the given files, each under its file name.
Result<void> writeRar(const QString &archive, const QStringList &paths, const QString &password)
{
    std::vector<rar::rar5::WriterFile> files;
    QSet<QString> names;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            return failure("not a file: " + path);
        if (names.contains(info.fileName()))
            return failure("two files named " + info.fileName());
        names.insert(info.fileName());
        files.push_back({path.toStdString(), info.fileName().toStdString()});
    }
    return rar::rar5::writeArchive(archive.toStdString(), files, password.toStdString());
}

} // namespace

int runRar(const QStringList &args)
{
    QTextStream err(stderr);
    QStringList rest = args;
    QString password = Settings::current().archivePassword();
    const qsizetype flag = rest.indexOf(QStringLiteral("--password"));
    if (flag >= 0) {
        if (flag + 1 >= rest.size()) {
            err << "toviread-pack rar: --password needs a value\n";
            return 2;
        }
        password = rest.at(flag + 1);
        rest.remove(flag, 2);
    }
    if (rest.size() < 2) {
        err << "usage: toviread-pack rar ARCHIVE FILE... [--password P]\n";
        return 2;
    }
    const QString archive = rest.takeFirst();
    if (const Result<void> written = writeRar(archive, rest, password); !written)
        return fail("toviread-pack rar", written.error());
    return 0;
}

} // namespace tv::pack
