#pragma once

// Reading RAR archives, format-neutral. The format readers (RAR 5.0 in rar5/, RAR 1.5 to 2.9
// in rar4/) implement ArchiveReader; openArchive() (open_archive.h) picks one by the archive's
// signature.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tv::rar {

enum class Error {
    None,
    Open,          // the archive cannot be opened or read from disk
    Format,        // not a RAR archive, or a header or data is damaged
    BadPassword,   // a password is needed and the given one is wrong (or none was given)
    Checksum,      // an entry's data does not match its stored checksum
    Unsupported,   // a feature this reader does not handle (multi-volume, unknown method)
    Write,         // the sink refused data
};

struct EntryInfo
{
    std::string name;                // stored path, UTF-8, "/"-separated
    std::uint64_t unpackedSize = 0;  // as the header states
    bool isDirectory = false;
    bool isLink = false;             // symbolic or hard link, junction: never extracted
    bool isEncrypted = false;
    bool isSolid = false;            // data continues the previous entry's dictionary
};

// Receives the unpacked bytes of one entry, in order.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool write(const std::uint8_t *data, std::size_t size) = 0;
};

class ArchiveReader
{
public:
    virtual ~ArchiveReader() = default;

    // Moves to the next file or folder entry. False at the end of the archive or on an error
    // (error() tells which; Error::None at a clean end).
    virtual bool next(EntryInfo &info) = 0;

    // Unpacks the current entry into sink and verifies its checksum. The data is streamed:
    // memory stays bounded by the dictionary size, never the entry or archive size. In a solid
    // archive entries must be extracted or skipped in order.
    virtual bool extract(Sink &sink) = 0;

    // Passes over the current entry (a solid archive still decodes it to keep its dictionary).
    virtual bool skip() = 0;

    // The first error met (later ones are its consequences); Error::None while all is well.
    Error error() const { return m_error; }
    const std::string &errorText() const { return m_errorText; } // one line, for people

protected:
    // Records error unless an earlier one is recorded; returns false for the caller to pass on.
    bool fail(Error error, std::string text)
    {
        if (m_error == Error::None) {
            m_error = error;
            m_errorText = std::move(text);
        }
        return false;
    }

private:
    Error m_error = Error::None;
    std::string m_errorText;
};

// Hands an opening's reader to its caller: the reader itself once opened, else nothing, with
// its error in error and errorText (Error::None and empty once opened).
inline std::unique_ptr<ArchiveReader> handOver(std::unique_ptr<ArchiveReader> reader,
                                               bool opened, Error &error,
                                               std::string &errorText)
{
    error = reader->error();
    errorText = reader->errorText();
    if (!opened)
        return nullptr;
    error = Error::None;
    errorText.clear();
    return reader;
}

} // namespace tv::rar
