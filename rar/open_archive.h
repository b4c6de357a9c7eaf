#pragma once

#include "rar/archive.h"

#include <memory>
#include <string>

namespace tv::rar {

// Opens path with password (may be empty). Returns null and sets error/text when the file
// cannot be opened, is no RAR archive, or (encrypted headers) the password is wrong.
std::unique_ptr<ArchiveReader> openArchive(const std::string &path, const std::string &password,
                                           Error &error, std::string &errorText);

} // namespace tv::rar
