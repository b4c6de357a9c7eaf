#pragma once

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A small HTTP server on loopback for answers the reference server does not give (no
// announced length, held answers, chosen charsets). Register handlers on server(), then
// start(); the server stops with the object.
namespace tv::test {

class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &server() { return *m_server; }
    // Binds a free port on 127.0.0.1 and serves in a thread; false when binding failed.
    bool start();
    // "http://127.0.0.1:PORT/"
    QString base() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
};

} // namespace tv::test
