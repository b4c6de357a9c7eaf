/*
 * Reads one file through a 256 KiB window filled by pread at explicit offsets, so seek() only
 * moves m_position and the descriptor's own offset is never used. read() copies from the window
 * while m_position lies inside it, refills it at m_position otherwise, and hands requests of a
 * window or more straight to pread. It never reads past the size open() recorded, and read errors
 * set m_failed instead of returning an error.
 */
#include "rar/file_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tv::rar {

namespace {
constexpr std::size_t kBufferSize = 256 * 1024;
}

FileInput::~FileInput()
{
    close();
}

FileInput::FileInput(FileInput &&other) noexcept
{
    *this = std::move(other);
}

FileInput &FileInput::operator=(FileInput &&other) noexcept
{
    if (this != &other) {
        close();
        // Leaves other with no descriptor and an empty window, so its destructor closes nothing
        // and its buffer is never taken as holding valid bytes.
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_position = other.m_position;
        m_failed = other.m_failed;
        m_buffer = std::move(other.m_buffer);
        m_bufferStart = other.m_bufferStart;
        m_bufferFill = std::exchange(other.m_bufferFill, 0);
    }
    return *this;
}

void FileInput::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool FileInput::open(const std::string &path)
{
    close();
    m_failed = false;
    m_position = 0;
    m_bufferFill = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Only regular files are accepted, and the size taken here bounds every later read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = S_ISREG(st.st_mode) ? errno : EISDIR;
        ::close(fd);
        errno = saved;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_buffer.resize(kBufferSize);
    return true;
}

bool FileInput::fill(std::uint64_t position)
{
    m_bufferStart = position;
    m_bufferFill = 0;
    // Loops because pread may return fewer bytes than asked, and stops early only at the end of
    // the file. Returns false when nothing could be read at position.
    while (m_bufferFill < m_buffer.size()) {
        const ssize_t got = ::pread(m_fd, m_buffer.data() + m_bufferFill,
                                    m_buffer.size() - m_bufferFill,
                                    static_cast<off_t>(position + m_bufferFill));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            return false;
        }
        if (got == 0)
            break;
        m_bufferFill += static_cast<std::size_t>(got);
    }
    return m_bufferFill > 0;
}

std::size_t FileInput::read(void *data, std::size_t size)
{
    if (m_fd < 0)
        return 0;
    auto *out = static_cast<std::uint8_t *>(data);
    std::size_t done = 0;
    while (done < size && m_position < m_size) {
        const bool inBuffer =
            m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferFill;
        if (!inBuffer) {
            // Large reads bypass the buffer.
            if (size - done >= m_buffer.size()) {
                const ssize_t got = ::pread(m_fd, out + done, size - done,
                                            static_cast<off_t>(m_position));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    m_failed = got < 0;
                    break;
                }
                done += static_cast<std::size_t>(got);
                m_position += static_cast<std::uint64_t>(got);
                continue;
            }
            if (!fill(m_position))
                break;
        }
        const std::size_t offset = static_cast<std::size_t>(m_position - m_bufferStart);
        // With the window covering 0 to 262144 and m_position at 262000, 144 bytes come from here
        // and the next pass refills at 262144.
        const std::size_t piece = std::min(size - done, m_bufferFill - offset);
        std::memcpy(out + done, m_buffer.data() + offset, piece);
        done += piece;
        m_position += piece;
    }
    return done;
}

} // namespace tv::rar
