#pragma once

#include "tools/server/bounded_server.h"
#include "tools/server/exchange.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace tv::server {

class FaultTable;
class RequestLog;

// A fresh control token: 32 hex digits from the system's random source; empty on failure.
QByteArray newControlToken();

// One HTTP server (the client or the download server) on its own threads, reading each request
// within the caps of bounded_server.h: logs each request,
// applies injected faults, and writes the answer its site gives. Both servers share one fault
// table, changed at run time through POST /__control/fault (prefix, rule) and
// POST /__control/clear from loopback, each form carrying the control token as "token".
class HttpService
{
public:
    using Site = std::function<Answer(const Incoming &)>;

    // controlToken: the secret a control request must carry; empty refuses every one.
    // connectionsPerAddress: what one client address may hold open (bounded_server.h).
    HttpService(QString name, Site site, FaultTable &faults, RequestLog &log,
                QByteArray controlToken, int connectionsPerAddress = kConnectionsPerAddress);
    ~HttpService(); // stops and joins

    HttpService(const HttpService &) = delete;
    HttpService &operator=(const HttpService &) = delete;

    // Binds host:port (0 picks a free port); the bound port, or -1.
    int bind(const QString &host, int port);
    // Serves on a thread of its own until stop().
    void start();
    void stop();

private:
    // body: the request's body, read within its cap.
    void handle(const httplib::Request &req, const std::string &body, httplib::Response &res);
    bool control(const Incoming &request, const httplib::Request &req, httplib::Response &res);
    void record(const Incoming &request, const httplib::Request &req);

    const QString m_name;
    const Site m_site;
    FaultTable &m_faults;
    RequestLog &m_log;
    const QByteArray m_controlToken;
    std::unique_ptr<BoundedServer> m_server;
    std::thread m_thread;
};

} // namespace tv::server
