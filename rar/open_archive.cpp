/*
 * Chooses a reader from the archive's first bytes. Up to eight bytes are read through a
 * short-lived FileInput and matched against the signatures. The path, not this handle, is then
 * passed to the matching reader.
 */
#include "rar/open_archive.h"

#include "rar/file_input.h"
#include "rar/rar4/rar4_reader.h"
#include "rar/rar5/reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace tv::rar {

namespace {

enum class Kind { Unknown, Rar4, Rar5 };

Kind kindOf(const std::uint8_t *head, std::size_t size)
{
    static constexpr std::array<std::uint8_t, 8> kRar5
        = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};
    static constexpr std::array<std::uint8_t, 7> kRar4 = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
    static constexpr std::array<std::uint8_t, 4> kRar14 = {'R', 'E', '~', '^'};
    // A file shorter than a signature never matches it, but a 7-byte file holding kRar4 still goes
    // to the RAR4 reader.
    auto startsWith = [&](const auto &signature) {
        return size >= signature.size() && std::equal(signature.begin(), signature.end(), head);
    };
    if (startsWith(kRar5))
        return Kind::Rar5;
    if (startsWith(kRar4) || startsWith(kRar14))
        return Kind::Rar4;
    return Kind::Unknown;
}

} // namespace

std::unique_ptr<ArchiveReader> openArchive(const std::string &path, const std::string &password,
                                           Error &error, std::string &errorText)
{
    std::array<std::uint8_t, 8> head{};
    std::size_t size = 0;
    {
        // Scoped so the probe descriptor is closed before a reader opens the path.
        FileInput file;
        if (!file.open(path)) {
            error = Error::Open;
            // errno still holds open()'s failure here, because FileInput::open keeps it.
            errorText = "cannot open " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        size = file.read(head.data(), head.size());
        if (file.failed()) {
            error = Error::Open;
            errorText = "cannot read " + path;
            return nullptr;
        }
    }
    switch (kindOf(head.data(), size)) {
    case Kind::Rar5:
        return rar5::openReader(path, password, error, errorText);
    case Kind::Rar4:
        return openRar4(path, password, error, errorText);
    case Kind::Unknown:
        break;
    }
    error = Error::Format;
    errorText = "not a RAR archive: " + path;
    return nullptr;
}

} // namespace tv::rar
