#pragma once

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A small HTTP server on loopback for answers the reference server does not give (no
// announced length, held answers, chosen charsets), plain or over TLS. Register handlers on server(), then
// start(); the server stops with the object.
namespace tv::test {

class LoopbackServer
{
public:
    LoopbackServer();
    // A TLS server presenting the PEM certificate certificateFile with its key keyFile.
    LoopbackServer(const QString &certificateFile, const QString &keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &server() { return *m_server; }
    // Binds a free port on 127.0.0.1 and serves in a thread; false when binding failed.
    bool start();
    // "http://127.0.0.1:PORT/", or "https://..." for a TLS server
    QString base() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    bool m_secure = false;
};

} // namespace tv::test
