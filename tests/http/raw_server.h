#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP server on loopback that answers every connection with raw bytes, paced as a test
// wants: for answers no well-behaved HTTP server gives (malformed heads and chunks, silence,
// trickles, endless bodies). Each connection's request head is read, then the script runs.
namespace tv::test {

class RawServer
{
public:
    struct Step
    {
        QByteArray bytes;
        int repeat = 1;  // times the bytes are sent; -1: until the client leaves
        int pauseMs = 0; // after each sending
    };
    // holdOpen: after the script the connection stays open (silent) until the client leaves.
    explicit RawServer(QList<Step> script, bool holdOpen = false);
    ~RawServer(); // closes every connection, waits for its threads
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    // Listens on a free port of 127.0.0.1; false when that failed.
    bool start();
    QString base() const; // "http://127.0.0.1:PORT/"
    int connections() const { return m_connections; }
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void acceptLoop();
    void serve(int fd);
    bool sendAll(int fd, const QByteArray &bytes);
    bool pause(int ms) const; // false when the server stops meanwhile

    const QList<Step> m_script;
    const bool m_holdOpen;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<qint64> m_bytesSent{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_servers;
};

} // namespace tv::test
