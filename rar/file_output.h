#pragma once

// A file being written through its descriptor: every byte written or an error, closed when it
// goes.

#include <cstddef>
#include <cstdint>

namespace tv::rar {

class FileOutput
{
public:
    FileOutput() = default;
    explicit FileOutput(int fd) : m_fd(fd) {}
    ~FileOutput();
    FileOutput(FileOutput &&other) noexcept;
    FileOutput &operator=(FileOutput &&other) noexcept;
    FileOutput(const FileOutput &) = delete;
    FileOutput &operator=(const FileOutput &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Writes all size bytes; false (errno set) when that fails.
    bool write(const std::uint8_t *data, std::size_t size);
    // Closes the file; false when the last writes failed to reach it.
    bool close();

private:
    int m_fd = -1;
};

} // namespace tv::rar
