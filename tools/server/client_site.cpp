/*
 * Routes each request by its exact normalised path: either to a page or list read from the client
 * folder, or to account work backed by the database. Login goes through the limiter, then the
 * password check, then opens a session. Logout checks the password again before asking the session
 * table to close the id. Every password check first runs follow on the folder's users.txt, so a
 * changed file is imported before the check. Files are read through fileInside, which refuses
 * paths outside the folder. A missing file becomes a 404 or an empty text, depending on the route.
 */
#include "tools/server/client_site.h"

#include "tools/server/database.h"
#include "tools/server/request_path.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tv::server {

namespace {

bool isDecimal(const QString &text)
{
    // One to nine digits only. "0012" passes, "-1" and a ten-digit "1234567890" fail. This keeps
    // the value a plain file name inside its subfolder.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(text).hasMatch();
}

Answer unavailable()
{
    return Answer::text("database unavailable\n", 503);
}

} // namespace

ClientSite::ClientSite(const QString &dataDir, Database &database,
                       std::chrono::seconds loginHold, int loginAttempts)
    : m_clientDir(QDir(dataDir).filePath(QStringLiteral("client"))), m_database(database),
      m_accounts(database), m_sessions(database, loginHold), m_loginLimiter(database, loginAttempts)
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
    if (path == QLatin1String("healthz"))
        return health();
    // Any path not matched exactly above, including an empty one, gets a 404.
    return Answer::notFound();
}

Answer ClientSite::login(const Incoming &request)
{
    const QString id = request.value(QStringLiteral("keynumber")).trimmed();
    // Past the limit the answer is that of a wrong password, and no key is derived.
    const Result<bool> admitted = m_loginLimiter.admit(id, request.remoteAddress);
    // A database failure in any step answers 503, never "0". So a client can tell an outage apart
    // from a refusal.
    if (!admitted)
        return unavailable();
    if (!*admitted)
        return Answer::text("0");
    const Result<bool> accepted = userAccepted(id, request.value(QStringLiteral("pass")));
    if (!accepted)
        return unavailable();
    if (!*accepted)
        return Answer::text("0");
    const Result<qint64> session = m_sessions.open(id);
    if (!session)
        return unavailable();
    // Example: session 42 answers "42"; a session of 0 or below answers "-2".
    return Answer::text(*session > 0 ? QByteArray::number(*session) : QByteArray("-2"));
}

Answer ClientSite::registerPage(const Incoming &request) const
{
    // The body must be exactly this string; any extra field or encoding is refused with 403.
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
    // A non-decimal index answers the same empty text as a book without a file.
    if (!isDecimal(index))
        return Answer::text({});
    return Answer::text(read(QStringLiteral("content/%1.txt").arg(index)).value_or(QByteArray()));
}

Answer ClientSite::animationList(const Incoming &request) const
{
    // The list stands between two "00000000" markers inside some surrounding text; an unknown
    // list id answers without markers.
    const QString id = request.value(QStringLiteral("big_detail_id"));
    // Example: big_detail_id=7 with swf/7.txt holding " a,b\n" answers
    // "big_detail_id=7\r\n00000000a,b00000000\r\nend\r\n".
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
    const Result<bool> accepted = userAccepted(id, request.value(QStringLiteral("pass")));
    if (!accepted)
        return unavailable();
    // The answer is "1" whether or not the password matched. The session is closed only when it
    // did.
    if (*accepted && !m_sessions.close(id))
        return unavailable();
    return Answer::text("1");
}

Answer ClientSite::health() const
{
    return m_database.answers() ? Answer::text("ok\n") : unavailable();
}

Result<bool> ClientSite::userAccepted(const QString &id, const QString &password)
{
    // A users file in the client folder, as earlier servers read it, is followed: its users
    // are imported when it changes, so accounts can still change while the server runs.
    if (auto followed = m_accounts.follow(QDir(m_clientDir).filePath(QStringLiteral("users.txt")));
        !followed)
        return failure(followed.error());
    return m_accounts.accepts(id, password);
}

std::optional<QByteArray> ClientSite::read(const QString &relativePath) const
{
    const auto path = fileInside(m_clientDir, relativePath);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An existing empty file yields empty bytes, not nothing.
    return file.readAll();
}

} // namespace tv::server
