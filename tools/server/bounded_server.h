#pragma once

#include <httplib.h>

#include <cstddef>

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

// Whether the head announces a body over kMaxBodyBytes (a Content-Length that cpp-httplib
// would follow), so the request can be refused before any of it is read.
bool declaresTooLargeBody(const httplib::Request &request);

// A cpp-httplib server whose connections read at most kMaxHeadBytes of head and
// kMaxBodyBytes + kMaxFramingBytes of body per request. A connection closes after a request
// whose body was not read to its end (too large, chunked, or sent with a method that has
// none), and the answer says so.
class BoundedServer : public httplib::Server
{
private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace tv::server
