#pragma once

// Ends one client connection of this process without an answer: the peer sees the connection
// close before any byte. The HTTP library keeps its sockets to itself, so the socket is found
// by its two ports among the process's open descriptors and shut down; the library then fails
// to write and closes it as usual.
namespace tv::server {

bool dropConnection(int localPort, int remotePort);

} // namespace tv::server
