#pragma once

// Helpers of the RAR 1.5 to 2.9 reader tests: the fixture archives of those formats, their
// expected contents, and reading a whole archive into memory.

#include "platform/rar/archive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tv::test {

struct ExpectedFile
{
    std::string name;
    std::uint64_t size = 0;
    std::string sha256; // hex
};

struct FixtureArchive
{
    std::string archive; // file name in the fixtures' rar folder
    std::string password;
    std::vector<ExpectedFile> files;
};

QString rarFixturesDir();
// The manifest's archives whose files start with the RAR 1.5 to 2.9 signature.
std::vector<FixtureArchive> rar4Fixtures();

// What reading a whole archive gave: its file entries (no folders, no links) and the error.
struct ReadResult
{
    std::vector<ExpectedFile> files;
    rar::Error error = rar::Error::None;
    std::string errorText;
};
ReadResult readArchive(const std::string &path, const std::string &password);

} // namespace tv::test
