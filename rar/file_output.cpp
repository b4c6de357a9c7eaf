/*
 * Owns one descriptor for writing. write() loops until every byte is out, and close() releases the
 * descriptor once.
 */
#include "rar/file_output.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tv::rar {

FileOutput::~FileOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileOutput::FileOutput(FileOutput &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileOutput &FileOutput::operator=(FileOutput &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool FileOutput::write(const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(m_fd, data, size);
        // A zero return is taken as failure so the loop cannot spin.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool FileOutput::close()
{
    // Cleared before closing, so a failed close still leaves no descriptor for the destructor.
    // Returns false when none was open.
    const int fd = std::exchange(m_fd, -1);
    return fd >= 0 && ::close(fd) == 0;
}

} // namespace tv::rar
