#include "launcher/program_file.h"

#include "launcher/download.h"
#include "platform/signature.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace tv::launcher {

namespace {

constexpr QFile::Permissions kProgramPermissions = QFile::ReadOwner | QFile::WriteOwner
    | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

bool installProgramFile(bkDLControl &control, const QString &url, const QString &folder,
                        const QString &updateKey)
{
    // Inside the target folder, so the final rename stays on one file system.
    const QTemporaryDir staging(folder + QStringLiteral("/.update-XXXXXX"));
    if (!staging.isValid())
        return false;
    const QString program = download(control, url, staging.path());
    if (program.isEmpty())
        return false;
    const QString signature =
        download(control, url + QStringLiteral(".sig"), staging.path());
    if (signature.isEmpty() || !signature::verifyFile(program, signature, updateKey))
        return false;
    if (!QFile::setPermissions(program, kProgramPermissions))
        return false;
    const QString target = folder + '/' + QFileInfo(program).fileName();
    return std::rename(QFile::encodeName(program).constData(),
                       QFile::encodeName(target).constData())
        == 0;
}

} // namespace tv::launcher
