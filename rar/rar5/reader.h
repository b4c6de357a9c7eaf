#pragma once

// Reader of RAR 5.0 archives: plain or encrypted headers (-hp), encrypted data (-p), stored
// and LZ-compressed entries, solid archives, CRC32 and BLAKE2sp checksums.

#include "rar/archive.h"

#include <memory>
#include <string>

namespace tv::rar::rar5 {

std::unique_ptr<ArchiveReader> openReader(const std::string &path, const std::string &password,
                                          Error &error, std::string &errorText);

} // namespace tv::rar::rar5
