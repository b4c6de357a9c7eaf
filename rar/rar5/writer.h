#pragma once

// Writer of RAR 5.0 archives the way page archives are made: files stored (not compressed),
// headers and data encrypted (-hp) with AES-256, keys from PBKDF2-HMAC-SHA256 with a password
// check value, a fresh IV for every header and every file, CRC32 of the plain data.

#include "base/result.h"

#include <string>
#include <vector>

namespace tv::rar::rar5 {

struct WriterFile
{
    std::string path; // file to read
    std::string name; // name in the archive, UTF-8, "/"-separated
};

struct WriterOptions
{
    int log2Iterations = 15; // PBKDF2 rounds as a power of two, what WinRAR uses
};

// Writes the archive; files are streamed. The archive appears under its name only when it is
// complete: it is written beside it under a temporary name first. A failure leaves no archive
// behind. password must not be empty.
Result<void> writeArchive(const std::string &archive, const std::vector<WriterFile> &files,
                          const std::string &password, const WriterOptions &options = {});

} // namespace tv::rar::rar5
