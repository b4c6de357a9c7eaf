#include "launcher/program_file.h"

#include "controls/download/save_file_name.h"
#include "launcher/download.h"
#include "signing/program_signature.h"
#include "platform/store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace tv::launcher {

namespace {

constexpr QFile::Permissions kProgramPermissions = QFile::ReadOwner | QFile::WriteOwner
    | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

bool installProgramFile(bkDLControl &control, const QString &url, const Store &store,
                        const QString &updateKey)
{
    const QString folder = store.root();
    // The name is fixed here, from the address asked for; the signature must be one for
    // exactly this name.
    const QString name = QFileInfo(saveFileNameFor(url, folder)).fileName();
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return false;
    // Inside the target folder, so the final rename stays on one file system.
    const QTemporaryDir staging(folder + QStringLiteral("/.update-XXXXXX"));
    if (!staging.isValid())
        return false;
    const QString program = download(control, url, staging.path());
    if (program.isEmpty())
        return false;
    const QString signature =
        download(control, url + QStringLiteral(".sig"), staging.path());
    if (signature.isEmpty())
        return false;
    // A version names one build, so the installed version is refused as well: it is either
    // the file already there or another build under the same number. With the file gone,
    // that build may come back: nothing older is installed by it.
    const QString target = folder + '/' + name;
    const auto version = signature::verifiedProgramVersion(name, program, signature, updateKey);
    const int recorded = store.programVersion(name);
    const bool newer = version
        && (*version > recorded || (*version == recorded && !QFileInfo::exists(target)));
    if (!newer || !QFile::setPermissions(program, kProgramPermissions))
        return false;
    // The record goes first: a file is never installed without it, since a record that was not
    // written would let an older build in again. A failed rename leaves the new version
    // recorded, so that build is refused from then on and only a higher one installs.
    if (!store.recordProgramVersion(name, *version))
        return false;
    return std::rename(QFile::encodeName(program).constData(),
                       QFile::encodeName(target).constData())
        == 0;
}

} // namespace tv::launcher
