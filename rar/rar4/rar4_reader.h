#pragma once

// The reader of RAR archives in the formats of RAR 1.5 to 2.9 (signature "Rar!\x1a\x07\x00").

#include "rar/archive.h"

#include <memory>
#include <string>

namespace tv::rar {

// Opens path with password (may be empty). Returns null and sets error/text when the file cannot
// be opened, is no archive of these formats, or (encrypted headers) the password is wrong.
std::unique_ptr<ArchiveReader> openRar4(const std::string &path, const std::string &password,
                                        Error &error, std::string &errorText);

} // namespace tv::rar
