/*
 * Serves every accepted socket of the cpp-httplib server through BoundedStream, which counts what
 * each request reads so that heads and bodies stop at their caps. process_and_close_socket first
 * admits the peer address against a per-address count kept under m_mutex, and answers a raw 503
 * when that address already holds its share. serve then loops over kept-alive requests:
 * waitForRequest, then startRequest to reset the per-request counters, then process_request with a
 * hook that forces Connection: close when the body will not be read to its end. After each request
 * the stream's failed and headTooLarge flags decide whether the loop ends, and release undoes
 * every admit.
 */
#include "tools/server/bounded_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <strings.h>

namespace tv::server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a connection waiting for its next request looks whether the server stops.
constexpr milliseconds kIdleSlice{50};

bool isChunked(const httplib::Request &request)
{
    // The whole header value is compared ignoring case, so only a value that is exactly "chunked"
    // counts here.
    return strcasecmp(request.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// The methods whose body cpp-httplib reads.
bool methodHasBody(const std::string &method)
{
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE"
        || method == "PRI";
}

// Whether the whole body will be read within the caps, so another request can follow on the
// same connection.
bool bodyIsReadToItsEnd(const httplib::Request &request)
{
    // A chunked body is never counted as read to its end, so the connection always closes after
    // one.
    if (isChunked(request))
        return false;
    if (!request.has_header("Content-Length"))
        return !methodHasBody(request.method); // else read until the peer closes
    // Example: a POST with Content-Length 70000 is over the 65536 cap and gives false. A GET with
    // Content-Length 5 also gives false, because its 5 bytes stay unread and would be taken for
    // the next request. Content-Length 0 gives true for any method.
    const auto length = request.get_header_value<uint64_t>("Content-Length");
    return length == 0 || (methodHasBody(request.method) && length <= kMaxBodyBytes);
}

int waitFor(int fd, short events, milliseconds timeout)
{
    // Returns poll's result: above 0 when ready, 0 on timeout, below 0 on error. An interrupted
    // poll starts again with the full timeout.
    pollfd p{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    return ready;
}

void endpoint(const sockaddr_storage &address, socklen_t length, std::string &ip, int &port)
{
    // Numeric flags keep getnameinfo from any name lookup. On failure ip and port are left as the
    // caller set them.
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&address), length, host.data(),
                      host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return;
    ip = host.data();
    port = std::atoi(service.data());
}

// The socket as cpp-httplib reads and writes it, counting what each request reads: its head
// up to the blank line, then its body.
class BoundedStream final : public httplib::Stream
{
public:
    BoundedStream(socket_t fd, milliseconds readTimeout, milliseconds writeTimeout)
        : m_fd(fd), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout)
    {
    }

    // Waits up to `idle` for the next request while the server runs; false when none comes.
    bool waitForRequest(const std::atomic<socket_t> &listening, std::chrono::seconds idle)
    {
        // Polls in 50 ms slices, so a stopping server (listening socket set to INVALID_SOCKET) is
        // seen within about one slice. Bytes already buffered from a pipelined request count as a
        // request at once. Example: 5 s idle is at most 100 slices.
        const Clock::time_point end = Clock::now() + idle;
        while (listening != INVALID_SOCKET && Clock::now() < end) {
            if (m_begin < m_end || waitFor(m_fd, POLLIN, kIdleSlice) > 0)
                return true;
        }
        return false;
    }

    void startRequest()
    {
        // Must run before each request. The buffer is not cleared, so bytes of the next request
        // that arrived with this one are kept. m_failed is not reset either, which serve relies on
        // by ending the connection after any failure.
        m_headEnd = Clock::now() + kHeadDeadline;
        m_inHead = true;
        m_previous = {};
        m_headBytes = 0;
        m_bodyBytes = 0;
    }

    bool failed() const { return m_failed; }
    bool headTooLarge() const { return m_headTooLarge; }

    // The answer to a head over its cap; cpp-httplib's own answer to the cut head is not sent.
    void refuseHead() const
    {
        const std::string text = "request head over " + std::to_string(kMaxHeadBytes) + " bytes\n";
        const std::string answer = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                   "Content-Type: text/plain; charset=utf-8\r\nContent-Length: "
            + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
        // Written straight to the socket, because write refuses everything once m_headTooLarge is
        // set.
        sendAll(answer.data(), answer.size());
    }

    bool is_readable() const override
    {
        return m_begin < m_end || waitFor(m_fd, POLLIN, m_readTimeout) > 0;
    }

    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTimeout) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_failed)
            return -1;
        if (m_begin == m_end) {
            const ssize_t got = fill();
            if (got <= 0)
                return got;
        }
        // Hands out only buffered bytes. In the head, the count stops at the head's end, so the
        // head's and the body's bytes are counted apart. The head check runs after adding, so one
        // byte past 16384 fails. The body cap is 65536 + 16384 = 81920. Example: at 81900 body
        // bytes a read of 4096 gets 20, and the next read fails.
        size_t count = std::min(size, m_end - m_begin);
        if (m_inHead) {
            count = headPart(count);
            m_headBytes += count;
            if (m_headBytes > kMaxHeadBytes)
                return fail(true);
        } else {
            count = std::min(count, kMaxBodyBytes + kMaxFramingBytes - m_bodyBytes);
            if (count == 0)
                return fail(false);
            m_bodyBytes += count;
        }
        // An end of stream from fill returns 0 above without setting m_failed; only counted bytes
        // reach this copy.
        std::memcpy(ptr, m_buffer.data() + m_begin, count);
        m_begin += count;
        return ssize_t(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // Once the head is too large, cpp-httplib's own answer is blocked, leaving refuseHead's
        // 431 as the only one. A single send may write fewer bytes than asked.
        if (m_headTooLarge || !is_writable())
            return -1;
        return send(ptr, size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            endpoint(address, length, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            endpoint(address, length, ip, port);
    }

    socket_t socket() const override { return m_fd; }

private:
    // How many of the next `count` buffered bytes belong to the head: up to and including the
    // "\n" that ends the blank line after the header lines.
    size_t headPart(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const char byte = m_buffer[m_begin + i];
            // m_previous keeps the last two bytes across calls, so a "\r\n\r\n" split over two
            // fills is still found. Only the final "\n\r\n" is checked.
            const bool end = m_previous[0] == '\n' && m_previous[1] == '\r' && byte == '\n';
            m_previous = {m_previous[1], byte};
            if (end) {
                m_inHead = false;
                return i + 1;
            }
        }
        return count;
    }

    ssize_t fill()
    {
        milliseconds timeout = m_readTimeout;
        if (m_inHead) {
            // In the head, a wait never runs past the head deadline, whatever the read timeout.
            // The added 1 ms makes up for the cast cutting off the fraction of a millisecond.
            const auto left = std::chrono::duration_cast<milliseconds>(m_headEnd - Clock::now());
            if (left <= milliseconds::zero())
                return fail(false);
            timeout = std::min(timeout, left + milliseconds(1));
        }
        if (waitFor(m_fd, POLLIN, timeout) <= 0)
            return fail(false);
        ssize_t got;
        do {
            // A return of 0 means the peer closed. It is passed up as 0 and does not mark the
            // stream failed.
            got = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return fail(false);
        m_begin = 0;
        m_end = size_t(got);
        return got;
    }

    ssize_t fail(bool headTooLarge)
    {
        m_failed = true;
        // headTooLarge stays set once set. Returning -1 lets read and fill return this call
        // directly.
        m_headTooLarge = m_headTooLarge || headTooLarge;
        return -1;
    }

    ssize_t send(const char *ptr, size_t size) const
    {
        ssize_t sent;
        do {
            // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising
            // SIGPIPE.
            sent = ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void sendAll(const char *ptr, size_t size) const
    {
        // Gives up without a word when the socket does not turn writable within the write timeout,
        // or when send fails.
        while (size > 0 && waitFor(m_fd, POLLOUT, m_writeTimeout) > 0) {
            const ssize_t sent = send(ptr, size);
            if (sent <= 0)
                return;
            ptr += sent;
            size -= size_t(sent);
        }
    }

    const socket_t m_fd;
    const milliseconds m_readTimeout;
    const milliseconds m_writeTimeout;
    // m_begin..m_end is the unread part of m_buffer. It is kept across requests.
    std::array<char, 4096> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_inHead = true;
    Clock::time_point m_headEnd;
    std::array<char, 2> m_previous{};
    size_t m_headBytes = 0;
    size_t m_bodyBytes = 0;
    bool m_failed = false;
    bool m_headTooLarge = false;
};

// Microseconds are cut down to whole milliseconds. Example: 5 s and 999 µs give 5000 ms.
milliseconds duration(time_t seconds, time_t microseconds)
{
    return std::chrono::seconds(seconds)
        + std::chrono::duration_cast<milliseconds>(std::chrono::microseconds(microseconds));
}

} // namespace

bool declaresTooLargeBody(const httplib::Request &request)
{
    // Example: Content-Length 65536 gives false and 65537 gives true. A chunked request is never
    // refused here; its size is only caught by the stream's cap.
    return !isChunked(request) && request.has_header("Content-Length")
        && request.get_header_value<uint64_t>("Content-Length") > kMaxBodyBytes;
}

void BoundedServer::widenListenQueue()
{
    // Calling listen again on the listening socket only sets its new backlog. Before the socket is
    // bound nothing is done.
    if (svr_sock_ != INVALID_SOCKET)
        ::listen(svr_sock_, SOMAXCONN);
}

bool BoundedServer::admit(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    // operator[] starts a new address at 0. With 32 allowed, the 32nd connection takes the count
    // to 32 and the 33rd is refused. Peers whose address cannot be read all share the empty-string
    // entry.
    int &count = m_connections[address];
    if (count >= m_connectionsPerAddress)
        return false;
    ++count;
    return true;
}

void BoundedServer::release(const std::string &address)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(address);
    // An entry is erased at zero, so the map holds only addresses with open connections.
    if (it != m_connections.end() && --it->second <= 0)
        m_connections.erase(it);
}

namespace {

// The peer's address, without its port.
std::string peerAddress(socket_t sock)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    std::string ip;
    int port = 0;
    if (::getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        endpoint(address, length, ip, port);
    // Empty when getpeername or getnameinfo fails.
    return ip;
}

void refuseConnection(socket_t sock)
{
    static const std::string text = "too many connections from one address\n";
    // Built once. The non-blocking send may put out part of the answer or none of it; nothing is
    // retried.
    static const std::string answer = "HTTP/1.1 503 Service Unavailable\r\n"
                                      "Content-Type: text/plain; charset=utf-8\r\nContent-Length: "
        + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client sent so far is read away, so the close that follows does not reset the
    // connection (and drop the answer) for that; nothing more is waited for.
    char buffer[4096];
    while (::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    ::shutdown(sock, SHUT_WR);
}

} // namespace

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    const std::string address = peerAddress(sock);
    if (!admit(address)) {
        refuseConnection(sock);
        ::close(sock);
        // A refused connection is closed here and never counted, so no release is due.
        return false;
    }
    const int noDelay = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const bool ok = serve(sock);
    release(address);
    return ok;
}

bool BoundedServer::serve(socket_t sock)
{
    BoundedStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                         duration(write_timeout_sec_, write_timeout_usec_));
    bool ok = true;
    // left == 1 marks the last allowed request, which cpp-httplib answers with Connection: close.
    // Example: with a keep-alive maximum of 100, a connection carries at most 100 requests.
    for (size_t left = keep_alive_max_count_; ok && left > 0; --left) {
        if (!stream.waitForRequest(svr_sock_, std::chrono::seconds(keep_alive_timeout_sec_)))
            break;
        stream.startRequest();
        bool peerCloses = false;
        bool bodyLeftUnread = false;
        ok = process_request(stream, left == 1, peerCloses, [&](httplib::Request &request) {
            // The rest of an unread body must not be taken for the next request.
            bodyLeftUnread = !bodyIsReadToItsEnd(request);
            if (bodyLeftUnread) {
                // Setting Connection: close on the request makes both cpp-httplib and the answer
                // end the connection.
                request.headers.erase("Connection");
                request.set_header("Connection", "close");
            }
        });
        // This is checked before failed, because a too-large head also sets failed and would
        // otherwise end the loop without the 431.
        if (stream.headTooLarge()) {
            stream.refuseHead();
            break;
        }
        // Ends on a peer that asked to close, on a body left unread, or on any read that failed or
        // timed out.
        if (peerCloses || bodyLeftUnread || stream.failed())
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace tv::server
