/*
 * Measures HTTP answers over loopback with one blocking TCP socket per client, held by Connection
 * and reconnected lazily after any failure or a server close. Connection::exchange sends one
 * request, then reads until the head and its Content-Length bytes are in. medianAnswerMs times
 * exchanges one after another on a single Connection. requestsPerSecond gives each client its own
 * thread and Connection; the threads share atomic good and bad counters and a stop flag, which the
 * calling thread sets after sleeping and then joins them.
 */
#include "load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tv::bench {

namespace {

using Clock = std::chrono::steady_clock;

// m_fd is -1 whenever no connection is open.
class Connection
{
public:
    Connection(quint16 port, int index) : m_port(port), m_index(index) {}
    ~Connection() { drop(); }

    // One exchange; false when the connection failed (it is dropped and made again next time).
    bool exchange(const QByteArray &request, int *status, QByteArray *body)
    {
        if (m_fd < 0 && !connectNow())
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error rather than SIGPIPE; a short
        // send also counts as a failure.
        if (::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return drop();
        QByteArray got;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        bool close = false;
        char buffer[16384];
        for (;;) {
            // The answer is complete once it holds the head, the 4 bytes of the blank line and
            // length body bytes: with headEnd 100 and length 50 that is 154 bytes.
            if (headEnd >= 0 && got.size() >= headEnd + 4 + length)
                break;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero means the server closed the connection and a negative value is an error; both
            // drop it, so the next exchange connects again.
            if (n <= 0)
                return drop();
            got.append(buffer, n);
            // The head is parsed only the first time the blank line appears in what has arrived.
            if (headEnd < 0 && (headEnd = got.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = got.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                // 15 is the length of "content-length:". With no such header the length is 0 and
                // the body is empty.
                length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                close = head.contains("connection: close");
                *status = got.mid(9, 3).toInt();
            }
        }
        *body = got.mid(headEnd + 4, length);
        if (close)
            drop();
        return true;
    }

private:
    bool connectNow()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // TCP_NODELAY sends each small request at once instead of holding it back while an earlier
        // segment is unacknowledged.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Each client from a loopback address of its own, as clients on the internet are.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl((127u << 24) | (1u << 8) | quint32(1 + m_index % 250));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0
            || ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
            return drop();
        return true;
    }

    // drop returns false so that failing paths can end with return drop().
    bool drop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return false;
    }

    const quint16 m_port;
    const int m_index;
    int m_fd = -1;
};

} // namespace

double medianAnswerMs(const Target &target, int count, const QByteArray &request)
{
    Connection connection(target.port, 0);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        int status = 0;
        QByteArray body;
        const auto start = Clock::now();
        // A single failed or non-200 answer makes the whole measure -1.
        if (!connection.exchange(request, &status, &body) || status != 200)
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // This takes the upper middle element rather than averaging: over 200 times it returns the
    // 101st smallest.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

double requestsPerSecond(const QList<Target> &targets, int clients, double seconds,
                         const RequestFor &request, const AnswerOk &ok, qint64 *failures)
{
    std::atomic<qint64> good{0};
    std::atomic<qint64> bad{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            Connection connection(targets[i % targets.size()].port, i);
            // Each client builds its request once, before its loop.
            const QByteArray bytes = request(i);
            while (!stop) {
                int status = 0;
                QByteArray body;
                if (connection.exchange(bytes, &status, &body) && status == 200 && ok(body))
                    ++good;
                else
                    ++bad;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // The elapsed time is read before the joins. Exchanges that finish while threads are being
    // joined still add to good.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread &thread : threads)
        thread.join();
    if (failures)
        *failures = bad;
    // 30000 good answers over 3.0 s give 10000 a second.
    return double(good) / elapsed;
}

} // namespace tv::bench
