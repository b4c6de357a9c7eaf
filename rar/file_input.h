#pragma once

// Buffered, positioned reading of one file (the archive). Reads past the end return fewer
// bytes; the caller decides whether that is a damaged archive.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tv::rar {

class FileInput
{
public:
    FileInput() = default;
    ~FileInput();
    FileInput(FileInput &&other) noexcept;
    FileInput &operator=(FileInput &&other) noexcept;
    FileInput(const FileInput &) = delete;
    FileInput &operator=(const FileInput &) = delete;

    // Opens path for reading; false (and errno set) when it cannot.
    bool open(const std::string &path);
    bool isOpen() const { return m_fd >= 0; }

    std::uint64_t size() const { return m_size; }
    std::uint64_t position() const { return m_position; }
    void seek(std::uint64_t position) { m_position = position; }

    // Reads up to size bytes at position() and moves past them; returns how many were read
    // (fewer at the end of the file or on a read error; failed() tells which).
    std::size_t read(void *data, std::size_t size);
    // True when exactly size bytes were read.
    bool readExact(void *data, std::size_t size) { return read(data, size) == size; }

    bool failed() const { return m_failed; }

private:
    void close();
    bool fill(std::uint64_t position);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    bool m_failed = false;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferStart = 0; // file offset of m_buffer[0]
    std::size_t m_bufferFill = 0;
};

} // namespace tv::rar
