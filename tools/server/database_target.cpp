#include "tools/server/database_target.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tv::server {

namespace {

// libpq parameters Qt's driver takes among its connect options; the rest are refused, so a
// misspelt one is not silently ignored.
const QStringList kPassedOn = {
    QStringLiteral("sslmode"),         QStringLiteral("sslrootcert"),
    QStringLiteral("sslcert"),         QStringLiteral("sslkey"),
    QStringLiteral("connect_timeout"), QStringLiteral("application_name"),
    QStringLiteral("target_session_attrs"),
};

// libpq takes a socket folder as a percent-encoded host ("%2Frun%2Fpostgresql"), which is no
// host name for QUrl: it is taken out before QUrl reads the rest.
QString takeSocketHost(QString *text)
{
    static const QRegularExpression socketHost(
        QStringLiteral("^(postgres(?:ql)?://(?:[^@/?#]*@)?)(%2[fF][^:/?#]*)"));
    const QRegularExpressionMatch match = socketHost.match(*text);
    if (!match.hasMatch())
        return {};
    text->replace(match.capturedStart(2), match.capturedLength(2), QStringLiteral("localhost"));
    return QUrl::fromPercentEncoding(match.captured(2).toLatin1());
}

Result<DatabaseTarget> parsePostgres(QString text)
{
    const QString socketHost = takeSocketHost(&text);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return failure(QStringLiteral("not a connection URI: ") + url.errorString());
    DatabaseTarget target;
    target.kind = DatabaseTarget::Kind::Postgres;
    target.host = socketHost.isEmpty() ? url.host(QUrl::FullyDecoded) : socketHost;
    target.port = url.port(-1);
    target.user = url.userName(QUrl::FullyDecoded);
    target.password = url.password(QUrl::FullyDecoded);
    target.name = url.path(QUrl::FullyDecoded).mid(1);
    QStringList options;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            target.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            target.port = value.toInt(&ok);
            if (!ok || target.port <= 0 || target.port > 65535)
                return failure(QStringLiteral("bad port ") + value);
        } else if (key == QLatin1String("dbname")) {
            target.name = value;
        } else if (key == QLatin1String("user")) {
            target.user = value;
        } else if (key == QLatin1String("password")) {
            target.password = value;
        } else if (kPassedOn.contains(key) && !value.contains(';')) {
            options.append(key + '=' + value);
        } else {
            return failure(QStringLiteral("unknown connection parameter ") + key);
        }
    }
    if (std::none_of(options.cbegin(), options.cend(), [](const QString &o) {
               return o.startsWith(QLatin1String("connect_timeout="));
           }))
        options.append(QStringLiteral("connect_timeout=5")); // a lost host fails, not hangs
    // A statement that hangs (a lock held by a stuck client, a database in trouble) fails
    // instead of holding a request thread for good.
    options.append(QStringLiteral("options='-c statement_timeout=10000'"));
    target.options = options.join(';');
    return target;
}

} // namespace

QString DatabaseTarget::describe() const
{
    if (kind == Kind::Sqlite)
        return QStringLiteral("sqlite:") + file;
    QString where = host.isEmpty() ? QStringLiteral("(default socket)") : host;
    if (port > 0)
        where += ':' + QString::number(port);
    return QStringLiteral("postgresql database \"%1\" as \"%2\" at %3").arg(name, user, where);
}

DatabaseTarget defaultDatabase(const QString &dataDir)
{
    DatabaseTarget target;
    target.file = QDir(dataDir).absoluteFilePath(QStringLiteral("toviread-server.db"));
    return target;
}

Result<DatabaseTarget> parseDatabaseTarget(const QString &text)
{
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return parsePostgres(text);
    if (text.startsWith(QLatin1String("sqlite:"))) {
        QString path = text.mid(7);
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2);
        if (path.isEmpty())
            return failure(QStringLiteral("sqlite: needs a file"));
        DatabaseTarget target;
        target.file = QDir().absoluteFilePath(path);
        return target;
    }
    return failure(QStringLiteral("a database is postgresql://... or sqlite:FILE, not ") + text);
}

} // namespace tv::server
