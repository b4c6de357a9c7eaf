#include "tests/http/loopback_server.h"

#include <httplib.h>

#include <chrono>

namespace tv::test {

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>())
{
    // One request per connection: stopping then need not wait out idle keep-alive connections.
    m_server->set_keep_alive_max_count(1);
}

LoopbackServer::LoopbackServer(const QString &certificateFile, const QString &keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certificateFile.toLocal8Bit().constData(),
                                                    keyFile.toLocal8Bit().constData())),
      m_secure(true)
{
    m_server->set_keep_alive_max_count(1);
}

LoopbackServer::~LoopbackServer()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool LoopbackServer::start()
{
    if (!m_server->is_valid())
        return false;
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() has no effect before the thread listens: wait for it, so that the destructor
    // always ends the thread.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}

QString LoopbackServer::base() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

} // namespace tv::test
