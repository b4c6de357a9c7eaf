#pragma once

// Helpers of the RAR 1.5 to 2.9 reader tests: the fixture archives of those formats, their
// expected contents, and reading a whole archive into memory.

#include "rar/archive.h"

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

// A small archive of the 1.5 to 2.9 format with stored files: main header, one file header
// with its data per file (unpVersion 20 or 29, file flags added to each), and the end block
// when withEnd.
struct StoredFile
{
    std::string name;
    std::string content;
};
std::vector<std::uint8_t> storedRar4Archive(const std::vector<StoredFile> &files,
                                            std::uint8_t unpVersion, std::uint16_t fileFlags,
                                            bool withEnd);

} // namespace tv::test
