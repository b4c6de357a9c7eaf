#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

// What one request may make a reference server read. cpp-httplib 0.11 buffers a header line
// until its end before comparing it with its 8 KiB limit, takes any number of header lines, and
// reads a chunked body, or skips a declared one, to its end whatever its size; so the servers
// read each connection through a stream of their own that stops at these caps.
namespace tv::server {

// The request line, the header lines and the blank line after them. Past it: 431, then close.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
// The body as the sites see it (after any chunked framing). Past it: 413, then close.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// Chunk size lines and trailers read on top of the body before the stream gives up.
inline constexpr std::size_t kMaxFramingBytes = 16 * 1024;
// The time from a request's first byte to the end of its head, however its bytes are paced.
// Past it the connection closes without an answer.
inline constexpr std::chrono::seconds kHeadDeadline{10};
// Connections one client address may hold open at a time; one more is answered 503 and closed.
inline constexpr int kConnectionsPerAddress = 32;
// Requests one kept-alive connection may carry.
inline constexpr int kRequestsPerConnection = 100;

// Whether the head announces a body over kMaxBodyBytes (a Content-Length that cpp-httplib
// would follow), so the request can be refused before any of it is read.
bool declaresTooLargeBody(const httplib::Request &request);

// A cpp-httplib server whose connections read at most kMaxHeadBytes of head and
// kMaxBodyBytes + kMaxFramingBytes of body per request, each head within kHeadDeadline, and
// at most connectionsPerAddress connections of one client address at a time. A connection
// closes after a request whose body was not read to its end (too large, chunked, or sent with
// a method that has none), and the answer says so. Answers go out without waiting for the
// client's acknowledgements (TCP_NODELAY).
class BoundedServer : public httplib::Server
{
public:
    explicit BoundedServer(int connectionsPerAddress = kConnectionsPerAddress)
        : m_connectionsPerAddress(connectionsPerAddress)
    {
    }

    // Once bound: a listen queue as long as the system allows. cpp-httplib's is 5 connections,
    // past which new ones wait a second for their handshake to be retried.
    void widenListenQueue();

private:
    bool process_and_close_socket(socket_t sock) override;
    // Reads and answers the requests of one admitted connection, then closes it.
    bool serve(socket_t sock);
    // Counts a connection of this address in; false when the address holds its share.
    bool admit(const std::string &address);
    void release(const std::string &address);

    const int m_connectionsPerAddress;
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_connections;
};

} // namespace tv::server
