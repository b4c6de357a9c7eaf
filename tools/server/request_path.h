#pragma once

#include <QString>

#include <optional>

// Request paths as the servers see them: "\" is "/", repeated "/" count once, and no leading
// "/", so "//login.jsp" and "download/res/\swf\a.swf" name "login.jsp" and
// "download/res/swf/a.swf".
namespace tv::server {

QString normalisedPath(const QString &decodedPath);

// True when a relative path could step out of its folder (a ".." segment or a NUL).
bool escapesFolder(const QString &relativePath);

// The canonical path of the regular file root/relativePath, only if it lies inside root
// (links followed, then checked); nothing otherwise.
std::optional<QString> fileInside(const QString &root, const QString &relativePath);

} // namespace tv::server
