/*
 * Numeric constants of the RAR5 header layout shared by reader and writer. They cover the
 * signature an archive starts with and the largest size a header may state. They also cover header
 * types, the flag bits of common, main and file headers, extra record types, encryption flags and
 * redirection kinds.
 */
#pragma once

// Constants of the RAR 5.0 archive format shared by the reader and the writer.

#include <array>
#include <cstdint>

namespace tv::rar::rar5 {

constexpr std::array<std::uint8_t, 8> kSignature = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x01, 0x00};

// Reader::readHeaderBytes rejects any header whose stated size is zero or above this.
constexpr std::uint64_t kMaxHeaderSize = 2 * 1024 * 1024;

enum HeaderType : std::uint64_t {
    MainHeader = 1,
    FileHeader = 2,
    ServiceHeader = 3,
    EncryptionHeader = 4,
    EndHeader = 5,
};

// Flags common to all headers.
enum HeaderFlag : std::uint64_t {
    HasExtra = 0x1,
    HasData = 0x2,
    DataFromPreviousVolume = 0x8,
    DataInNextVolume = 0x10,
};

enum MainFlag : std::uint64_t { Volume = 0x1, SolidArchive = 0x4 };

enum FileFlag : std::uint64_t {
    Directory = 0x1,
    HasTime = 0x2,
    HasCrc = 0x4,
    UnknownSize = 0x8,
};

enum ExtraType : std::uint64_t {
    ExtraEncryption = 1,
    ExtraHash = 2,
    ExtraTime = 3,
    ExtraVersion = 4,
    ExtraRedirection = 5,
};

enum EncryptionFlag : std::uint64_t { HasCheck = 0x1, UseMac = 0x2 };

enum Redirection : std::uint64_t {
    UnixSymlink = 1,
    WindowsSymlink = 2,
    Junction = 3,
    HardLink = 4,
    FileCopy = 5,
};

constexpr std::uint64_t kHostUnix = 1;

} // namespace tv::rar::rar5
