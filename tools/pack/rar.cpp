// toviread-pack rar ARCHIVE FILE... [--password P]: a page archive as the player expects one,
// RAR5 with headers and data encrypted. Files are stored under their file names; the password
// defaults to the ArchivePassword setting.
#include "tools/pack/command.h"

#include "rar/rar5/writer.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QSet>
#include <QTextStream>

namespace tv::pack {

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
    std::vector<rar::rar5::WriterFile> files;
    QSet<QString> names;
    for (const QString &path : rest) {
        const QFileInfo info(path);
        if (!info.isFile()) {
            err << "toviread-pack rar: not a file: " << path << '\n';
            return 1;
        }
        if (names.contains(info.fileName())) {
            err << "toviread-pack rar: two files named " << info.fileName() << '\n';
            return 1;
        }
        names.insert(info.fileName());
        files.push_back({path.toStdString(), info.fileName().toStdString()});
    }
    std::string error;
    if (!rar::rar5::writeArchive(archive.toStdString(), files, password.toStdString(), error)) {
        err << "toviread-pack rar: " << QString::fromStdString(error) << '\n';
        return 1;
    }
    return 0;
}

} // namespace tv::pack
