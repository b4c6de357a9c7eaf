#pragma once

#include "platform/private_mode.h"

#include <QFile>
#include <QString>

// Files and folders only their owner may read (see platform/private_mode.h).
namespace tv {

// kPrivateFileMode in Qt's terms: for QFile::open and QFileDevice::setPermissions.
constexpr QFile::Permissions kPrivateFilePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// Creates path as a folder with kPrivateFolderMode, its missing parents as ordinary folders.
// An existing folder loses every right of its group and of others; a symbolic link is
// neither followed nor changed. True when path is a private folder afterwards.
bool makePrivateFolder(const QString &path);

} // namespace tv
