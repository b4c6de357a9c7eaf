#include "tests/http/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tv::test {

namespace {

constexpr int kSliceMs = 10; // how often waiting threads look at the stop flag

// Waits until fd is ready for events, a slice at a time; false when stop was set.
bool waitFor(int fd, short events, const std::atomic<bool> &stop)
{
    // The wait is cut into slices so that a set stop flag is seen within about 10 ms; a slice that
    // times out just loops again. A poll error ends the wait as if stopped, and an error or
    // hang-up on fd counts as ready, so the caller's recv or send then meets it.
    while (!stop) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, kSliceMs);
        if (n > 0)
            return true;
        if (n < 0)
            return false;
    }
    return false;
}

} // namespace

RawServer::RawServer(QList<Step> script, bool holdOpen)
    : m_script(std::move(script)), m_holdOpen(holdOpen)
{
}

RawServer::~RawServer()
{
    // Set before any join: the acceptor and every connection thread leave their waits and pauses
    // within one slice, so the joins end.
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    const std::lock_guard lock(m_mutex);
    for (std::thread &server : m_servers)
        server.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool RawServer::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed port asks the kernel for a free one, which getsockname reads back. On failure
    // m_listener stays set and the destructor closes it.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

QString RawServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void RawServer::acceptLoop()
{
    while (waitFor(m_listener, POLLIN, m_stop)) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        const std::lock_guard lock(m_mutex);
        m_servers.emplace_back([this, fd] { serve(fd); });
    }
}

void RawServer::serve(int fd)
{
    // The request head, up to its empty line (or 64 KiB).
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && request.size() < 65536
           && waitFor(fd, POLLIN, m_stop)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    bool open = true;
    for (const Step &step : m_script) {
        // A negative repeat sends until a send fails or stop is set; with {"a", 40, 100} the step
        // sends "a" 40 times, 100 ms apart, about 4 s in all.
        for (int i = 0; open && (step.repeat < 0 || i < step.repeat); ++i)
            open = sendAll(fd, step.bytes) && pause(step.pauseMs);
        if (!open)
            break;
    }
    // Held open: silent until the client leaves or the server stops.
    while (open && m_holdOpen && waitFor(fd, POLLIN, m_stop)) {
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            break;
    }
    ::close(fd);
}

bool RawServer::sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, m_stop))
            return false;
        // MSG_NOSIGNAL turns a peer that has gone into an error instead of SIGPIPE; with
        // MSG_DONTWAIT a full buffer gives EAGAIN, which goes back to waitFor.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        sent += n;
        m_bytesSent += n;
    }
    return true;
}

bool RawServer::pause(int ms) const
{
    // Sleeps in slices of at most 10 ms; false when stop was set before or during the pause, which
    // ends the connection's script.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (m_stop)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kSliceMs)));
    }
    return !m_stop;
}

} // namespace tv::test
