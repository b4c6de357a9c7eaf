#include "tools/server/http_service.h"

#include "tools/server/bounded_server.h"
#include "tools/server/connection.h"
#include "tools/server/faults.h"
#include "tools/server/request_log.h"
#include "tools/server/request_path.h"

#include <QDateTime>
#include <QFile>
#include <QJsonObject>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace tv::server {

namespace {

constexpr size_t kChunk = 64 * 1024;
// Each connection holds a thread while it is open (cpp-httplib), so there are enough for a
// few addresses' full share of connections beside slow clients of one address.
constexpr size_t kServingThreads = 4 * kConnectionsPerAddress;
constexpr std::chrono::seconds kStartWait{5};

bool fromLoopback(const httplib::Request &req)
{
    const std::string &a = req.remote_addr;
    return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

// The client's address. Behind a proxy on loopback (nginx with toviread-client.conf) it is
// the last one of X-Forwarded-For, the address the proxy itself saw. Taking it from a
// loopback peer gives nothing away: a loopback client can send from any 127.x address anyway.
QString clientAddress(const httplib::Request &req)
{
    const QString peer = QString::fromStdString(req.remote_addr);
    if (!fromLoopback(req) || !req.has_header("X-Forwarded-For"))
        return peer;
    const QByteArray forwarded = QString::fromStdString(req.get_header_value("X-Forwarded-For"))
                                     .section(',', -1)
                                     .trimmed()
                                     .toLatin1();
    in6_addr parsed{};
    const bool address = inet_pton(AF_INET, forwarded.constData(), &parsed) == 1
        || inet_pton(AF_INET6, forwarded.constData(), &parsed) == 1;
    return address ? QString::fromLatin1(forwarded) : peer;
}

Incoming incomingOf(const httplib::Request &req, const std::string &body)
{
    Incoming in;
    in.method = QString::fromStdString(req.method);
    in.remoteAddress = clientAddress(req);
    in.path = QString::fromStdString(req.path);
    in.normalised = normalisedPath(in.path);
    const size_t mark = req.target.find('?');
    if (mark != std::string::npos)
        in.rawQuery = QString::fromStdString(req.target.substr(mark + 1));
    in.query.setQuery(in.rawQuery);
    in.body = QByteArray::fromStdString(body);
    return in;
}

void refuseBody(httplib::Response &res)
{
    res.status = 413;
    res.set_content("request body over " + std::to_string(kMaxBodyBytes) + " bytes\n",
                    "text/plain; charset=utf-8");
}

// Reads a part of the answer's body, from memory or from its file.
class BodySource
{
public:
    explicit BodySource(const Answer &answer) : m_text(answer.body)
    {
        if (!answer.file.isEmpty()) {
            m_file = std::make_unique<QFile>(answer.file);
            if (!m_file->open(QIODevice::ReadOnly))
                m_file.reset();
        }
    }

    bool isValid(const Answer &answer) const { return answer.file.isEmpty() || m_file; }
    qint64 size() const { return m_file ? m_file->size() : m_text.size(); }

    QByteArray read(qint64 offset, qint64 length)
    {
        if (!m_file)
            return m_text.mid(offset, length);
        if (!m_file->seek(offset))
            return {};
        return m_file->read(length);
    }

private:
    QByteArray m_text;
    std::unique_ptr<QFile> m_file;
};

// Writes the answer; with a limit below its size, Content-Length still announces the whole
// body but only `limit` bytes are sent before the connection closes.
void writeAnswer(const Answer &answer, httplib::Response &res, qint64 limit)
{
    auto source = std::make_shared<BodySource>(answer);
    if (!source->isValid(answer)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain; charset=utf-8");
        return;
    }
    res.status = answer.status;
    const qint64 total = source->size();
    const std::string type = answer.contentType.toStdString();
    if (total == 0) {
        res.set_content(std::string(), type);
        return;
    }
    const qint64 end = std::min(total, limit);
    res.set_content_provider(
        size_t(total), type,
        [source, end](size_t offset, size_t length, httplib::DataSink &sink) {
            if (qint64(offset) >= end)
                return false; // truncated: the library closes the connection
            const qint64 count = std::min<qint64>({qint64(length), end - qint64(offset),
                                                   qint64(kChunk)});
            const QByteArray chunk = source->read(qint64(offset), count);
            return !chunk.isEmpty() && sink.write(chunk.constData(), size_t(chunk.size()));
        });
}

} // namespace

QByteArray newControlToken()
{
    QByteArray bytes(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        return {};
    return bytes.toHex();
}

HttpService::HttpService(QString name, Site site, FaultTable &faults, RequestLog &log,
                         QByteArray controlToken, int connectionsPerAddress)
    : m_name(std::move(name)), m_site(std::move(site)), m_faults(faults), m_log(log),
      m_controlToken(std::move(controlToken)),
      m_server(std::make_unique<BoundedServer>(connectionsPerAddress))
{
    const size_t threads = std::max(kServingThreads, size_t(2 * connectionsPerAddress));
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    m_server->set_keep_alive_max_count(kRequestsPerConnection);
    m_server->set_payload_max_length(kMaxBodyBytes);
    // Every path and method comes here (HEAD as GET). Bodies are read here, up to their cap,
    // so one too large is refused before any of it is read or while it is read.
    const std::string any = "[\\s\\S]*";
    auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        handle(req, req.body, res);
    };
    auto bodyHandler = [this](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
        if (declaresTooLargeBody(req))
            return refuseBody(res);
        std::string body;
        bool tooLarge = false;
        const bool complete = reader([&](const char *data, size_t size) {
            tooLarge = size > kMaxBodyBytes - body.size();
            if (!tooLarge)
                body.append(data, size);
            return !tooLarge;
        });
        if (tooLarge)
            return refuseBody(res);
        if (!complete) {
            res.status = 400;
            res.set_content("incomplete request body\n", "text/plain; charset=utf-8");
            return;
        }
        handle(req, body, res);
    };
    // A client that waits for "100 Continue" before its body learns at once that it is too large.
    m_server->set_expect_100_continue_handler(
        [](const httplib::Request &req, httplib::Response &res) {
            if (!declaresTooLargeBody(req))
                return 100;
            refuseBody(res);
            return res.status;
        });
    m_server->Get(any, handler);
    m_server->Post(any, bodyHandler);
    m_server->Put(any, bodyHandler);
    m_server->Delete(any, bodyHandler);
    m_server->Options(any, handler);
    m_server->Patch(any, bodyHandler);
}

HttpService::~HttpService()
{
    stop();
}

int HttpService::bind(const QString &host, int port)
{
    const std::string h = host.toStdString();
    const int bound = port == 0 ? m_server->bind_to_any_port(h)
                                : (m_server->bind_to_port(h, port) ? port : -1);
    if (bound >= 0)
        m_server->widenListenQueue();
    return bound;
}

void HttpService::start()
{
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() leaves a server alone that has not begun to listen, so a stop signal right after
    // the start line would hang; start returns once it listens (or listening failed).
    const auto end = std::chrono::steady_clock::now() + kStartWait;
    while (!m_server->is_running() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpService::stop()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpService::handle(const httplib::Request &req, const std::string &body,
                         httplib::Response &res)
{
    const Incoming request = incomingOf(req, body);
    if (control(request, req, res))
        return;
    record(request, req);

    const std::optional<Fault> fault = m_faults.take(request.normalised);
    qint64 limit = std::numeric_limits<qint64>::max();
    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::Status:
            res.status = int(fault->number);
            res.set_content("injected status " + std::to_string(fault->number) + "\n",
                            "text/plain; charset=utf-8");
            return;
        case Fault::Kind::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->number));
            break;
        case Fault::Kind::Drop:
            dropConnection(req.local_port, req.remote_port);
            res.status = 500; // never reaches the peer
            return;
        case Fault::Kind::Empty:
            res.status = 200;
            res.set_content(std::string(), "text/plain; charset=utf-8");
            return;
        case Fault::Kind::Redirect:
            res.set_redirect(fault->url.toStdString(), 302);
            return;
        case Fault::Kind::Truncate:
            limit = fault->number;
            break;
        }
    }
    writeAnswer(m_site(request), res, limit);
}

bool HttpService::control(const Incoming &request, const httplib::Request &req,
                          httplib::Response &res)
{
    if (!request.normalised.startsWith(QLatin1String("__control/")))
        return false;
    auto reply = [&res](int status, const char *text) {
        res.status = status;
        res.set_content(text, "text/plain; charset=utf-8");
    };
    if (!fromLoopback(req) || request.method != QLatin1String("POST")) {
        reply(403, "control only by POST from loopback\n");
        return true;
    }
    QString form = QString::fromUtf8(request.body);
    form.replace('+', ' ');
    const QUrlQuery fields(form);
    // Any local page could post a form to loopback; only who read the start line knows this.
    const QByteArray token =
        fields.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    if (m_controlToken.isEmpty() || token.size() != m_controlToken.size()
        || CRYPTO_memcmp(token.constData(), m_controlToken.constData(), size_t(token.size()))
            != 0) {
        reply(403, "control needs the token of the start line\n");
        return true;
    }
    if (request.normalised == QLatin1String("__control/clear")) {
        m_faults.clear();
        reply(200, "ok\n");
    } else if (request.normalised == QLatin1String("__control/fault")) {
        const bool ok = m_faults.set(fields.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded),
                                     fields.queryItemValue(QStringLiteral("rule"), QUrl::FullyDecoded));
        ok ? reply(200, "ok\n") : reply(400, "bad fault rule\n");
    } else {
        reply(404, "unknown control\n");
    }
    return true;
}

void HttpService::record(const Incoming &request, const httplib::Request &req)
{
    if (!m_log.isOpen())
        return;
    QJsonObject headers;
    for (const auto &[key, value] : req.headers) {
        const QString name = QString::fromStdString(key);
        // A Referer repeats the address of a login or registration page, query included.
        const QString text = headerWithoutPasswords(QString::fromStdString(value));
        headers.insert(name, headers.contains(name) ? headers.value(name).toString() + ", " + text
                                                    : text);
    }
    m_log.append(QJsonObject{
        {QStringLiteral("server"), m_name},
        {QStringLiteral("method"), request.method},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("query"), withoutPasswords(request.rawQuery)},
        {QStringLiteral("body"), QString::fromUtf8(request.body)},
        {QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch()},
        {QStringLiteral("headers"), headers},
    });
}

} // namespace tv::server
