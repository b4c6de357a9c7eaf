#include "tools/server/client_site.h"

#include "tools/server/request_path.h"
#include "tools/server/users.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tv::server {

namespace {

bool isDecimal(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch();
}

} // namespace

ClientSite::ClientSite(const QString &dataDir, std::chrono::seconds loginHold, int loginAttempts)
    : m_clientDir(QDir(dataDir).filePath(QStringLiteral("client"))), m_sessions(loginHold),
      m_loginLimiter(loginAttempts)
{
}

Answer ClientSite::answer(const Incoming &request)
{
    const QString &path = request.normalised;
    if (path == QLatin1String("login.jsp"))
        return login(request);
    if (path == QLatin1String("register.jsp"))
        return registerPage(request);
    if (path == QLatin1String("notice_content.jsp")) {
        const auto page = read(QStringLiteral("notice.html"));
        return page ? Answer::html(*page) : Answer::notFound();
    }
    if (path == QLatin1String("update_content/getContent1.jsp"))
        return contentList(request);
    if (path == QLatin1String("update_content/getSmallPicContent.jsp"))
        return Answer::text(read(QStringLiteral("cover_list.txt")).value_or(QByteArray()));
    if (path == QLatin1String("content.jsp"))
        return animationList(request);
    if (path == QLatin1String("exit.jsp"))
        return logout(request);
    return Answer::notFound();
}

Answer ClientSite::login(const Incoming &request)
{
    const QString id = request.value(QStringLiteral("keynumber")).trimmed();
    // Past the limit the answer is that of a wrong password, and no key is derived.
    if (!m_loginLimiter.admit(id, request.remoteAddress)
        || !userAccepted(id, request.value(QStringLiteral("pass"))))
        return Answer::text("0");
    const int session = m_sessions.open(id);
    return Answer::text(session > 0 ? QByteArray::number(session) : QByteArray("-2"));
}

Answer ClientSite::registerPage(const Incoming &request) const
{
    if (request.method != QLatin1String("POST") || request.body != "agentType=toviread")
        return Answer::forbidden("register.jsp answers only a POST of agentType=toviread");
    const auto page = read(QStringLiteral("register.html"));
    return page ? Answer::html(*page) : Answer::notFound();
}

Answer ClientSite::contentList(const Incoming &request) const
{
    // Without an index: the general list. An unknown book: an empty list.
    if (!request.query.hasQueryItem(QStringLiteral("index")))
        return Answer::text(read(QStringLiteral("content/all.txt")).value_or(QByteArray()));
    const QString index = request.value(QStringLiteral("index"));
    if (!isDecimal(index))
        return Answer::text({});
    return Answer::text(read(QStringLiteral("content/%1.txt").arg(index)).value_or(QByteArray()));
}

Answer ClientSite::animationList(const Incoming &request) const
{
    // The list stands between two "00000000" markers inside some surrounding text; an unknown
    // list id answers without markers.
    const QString id = request.value(QStringLiteral("big_detail_id"));
    const auto list = isDecimal(id) ? read(QStringLiteral("swf/%1.txt").arg(id)) : std::nullopt;
    if (!list)
        return Answer::text("big_detail_id=" + id.toUtf8() + "\r\nno list\r\n");
    return Answer::text("big_detail_id=" + id.toUtf8() + "\r\n00000000" + list->trimmed()
                        + "00000000\r\nend\r\n");
}

Answer ClientSite::logout(const Incoming &request)
{
    // The client writes a blank before "&pass", so the id may carry a trailing blank.
    const QString id = request.value(QStringLiteral("keynumber")).trimmed();
    if (userAccepted(id, request.value(QStringLiteral("pass"))))
        m_sessions.close(id);
    return Answer::text("1");
}

bool ClientSite::userAccepted(const QString &id, const QString &password) const
{
    // Read on every call, so accounts can change while the server runs.
    return UserStore::load(QDir(m_clientDir).filePath(QStringLiteral("users.txt")))
        .accepts(id, password);
}

std::optional<QByteArray> ClientSite::read(const QString &relativePath) const
{
    const auto path = fileInside(m_clientDir, relativePath);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace tv::server
