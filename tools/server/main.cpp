// toviread-server: the reference client server and download server on one data folder, for
// tests, the demo and operators. Prints one line with both base addresses and the control
// token once both listen, then serves until SIGTERM or SIGINT. Users, sessions and login counts
// are in a database: SQLite in the data folder unless --database (or TOVIREAD_DATABASE) names
// one. --import-users FILE and --add-user ID (password on standard input) change the users
// and exit.
#include "tools/server/accounts.h"
#include "tools/server/client_site.h"
#include "tools/server/database.h"
#include "tools/server/download_site.h"
#include "tools/server/faults.h"
#include "tools/server/http_service.h"
#include "tools/server/request_log.h"
#include "tools/server/users.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

using namespace tv::server;
using tv::Result;

// Everything parse() reads from the command line; these defaults match the fallbacks parse()
// passes for options that are not given.
struct Options
{
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int clientPort = 0;
    int downloadPort = 0;
    QString logFile;
    // Each entry is split at its first '=' in main.
    QStringList faults; // PREFIX=RULE
    // Seconds, handed to ClientSite as the session hold.
    int loginHold = 600;
    int loginLimit = kLoginAttemptsPerWindow;
    int connectionsPerAddress = kConnectionsPerAddress;
    // Set by parse() from --database, TOVIREAD_DATABASE or the data folder, in that order.
    DatabaseTarget database;
    QString importUsers; // --import-users FILE
    QString addUser;     // --add-user ID
};

// A usage error: 2. What the server cannot do with good options (its database): 1.
int fail(const QString &message, int code = 2)
{
    QTextStream(stderr) << "toviread-server: " << message << '\n';
    return code;
}

// Gives the options, or nothing with *error set; main reports that as a usage error with code 2.
std::optional<Options> parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("The data folder."), QStringLiteral("DIR")},
        {QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("HOST")},
        {QStringLiteral("client-port"), QStringLiteral("Client server port (0: any free)."), QStringLiteral("N")},
        {QStringLiteral("download-port"), QStringLiteral("Download server port (0: any free)."), QStringLiteral("N")},
        {QStringLiteral("log"), QStringLiteral("Append every request to FILE as a JSON line."), QStringLiteral("FILE")},
        {QStringLiteral("fault"), QStringLiteral("Inject a fault for a path prefix."), QStringLiteral("PREFIX=RULE")},
        {QStringLiteral("login-hold"), QStringLiteral("Seconds a login blocks a second one (default 600)."), QStringLiteral("SECONDS")},
        {QStringLiteral("login-limit"),
         QStringLiteral("Login attempts a minute per user id and per address (default %1).")
             .arg(kLoginAttemptsPerWindow),
         QStringLiteral("N")},
        {QStringLiteral("database"),
         QStringLiteral("The database: postgresql://USER@HOST:PORT/DB or sqlite:FILE (default: "
                        "TOVIREAD_DATABASE, else SQLite in the data folder)."),
         QStringLiteral("URI")},
        {QStringLiteral("import-users"),
         QStringLiteral("Store the users of a users file in the database, then exit."),
         QStringLiteral("FILE")},
        {QStringLiteral("add-user"),
         QStringLiteral("Add a user (or set its password) with the password read from standard "
                        "input, then exit."),
         QStringLiteral("ID")},
        {QStringLiteral("connections-per-address"),
         QStringLiteral("Connections one client address may hold open (default %1).")
             .arg(kConnectionsPerAddress),
         QStringLiteral("N")},
    });
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    Options options;
    options.dataDir = parser.value(QStringLiteral("data"));
    options.importUsers = parser.value(QStringLiteral("import-users"));
    options.addUser = parser.value(QStringLiteral("add-user"));
    // Serving always needs the data folder; the user commands need it only when no database is
    // named, because the default database lives in that folder.
    const bool serves = options.importUsers.isEmpty() && options.addUser.isEmpty();
    QString database = parser.value(QStringLiteral("database"));
    // The command line takes precedence over the environment variable.
    if (database.isEmpty())
        database = qEnvironmentVariable("TOVIREAD_DATABASE");
    if ((serves || database.isEmpty())
        && (options.dataDir.isEmpty() || !QDir(options.dataDir).exists())) {
        *error = QStringLiteral("--data DIR must name an existing folder");
        return std::nullopt;
    }
    if (database.isEmpty()) {
        options.database = defaultDatabase(options.dataDir);
    } else {
        Result<DatabaseTarget> target = parseDatabaseTarget(database);
        if (!target) {
            *error = QString::fromStdString(target.error());
            return std::nullopt;
        }
        options.database = *target;
    }
    // Reads one optional integer option: when it is absent, *out takes the fallback; when it is
    // given, it must parse and be at least 0, or else *error names the option. It returns whether
    // the value is usable.
    auto number = [&](const char *name, int fallback, int *out) {
        // The comma expression stores the fallback and then returns true.
        if (!parser.isSet(QLatin1String(name)))
            return (*out = fallback, true);
        bool ok = false;
        *out = parser.value(QLatin1String(name)).toInt(&ok);
        if (!ok || *out < 0)
            *error = QStringLiteral("--%1 needs a number").arg(QLatin1String(name));
        return ok && *out >= 0;
    };
    // The chain stops at the first bad number, so *error names only that option.
    if (!number("client-port", 0, &options.clientPort)
        || !number("download-port", 0, &options.downloadPort)
        || !number("login-hold", 600, &options.loginHold)
        || !number("login-limit", kLoginAttemptsPerWindow, &options.loginLimit)
        || !number("connections-per-address", kConnectionsPerAddress,
                   &options.connectionsPerAddress))
        return std::nullopt;
    // Zero passes number() but would leave no client able to connect, so it is checked on its own.
    if (options.connectionsPerAddress < 1) {
        *error = QStringLiteral("--connections-per-address needs at least 1");
        return std::nullopt;
    }
    // A limit of 0 would refuse every login, since the first attempt already counts as 1.
    if (options.loginLimit < 1) {
        *error = QStringLiteral("--login-limit needs at least 1");
        return std::nullopt;
    }
    // Overridden only when given, so the loopback default stays otherwise.
    if (parser.isSet(QStringLiteral("host")))
        options.host = parser.value(QStringLiteral("host"));
    options.logFile = parser.value(QStringLiteral("log"));
    options.faults = parser.values(QStringLiteral("fault"));
    return options;
}

// One line of standard input; typed at a terminal, it is not echoed.
QString readPassword()
{
    termios saved{};
    // Echo is turned off only when standard input is a terminal whose settings could be read;
    // piped input is read as it comes.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        QTextStream(stderr) << "password: " << Qt::flush;
        // A copy is changed so that saved can restore the terminal afterwards.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    // The terminal is restored and a newline is written, because the typed Enter was not echoed.
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        QTextStream(stderr) << '\n';
    }
    return line;
}

// --import-users and --add-user: 0 when done.
int changeUsers(const Options &options, Database &database)
{
    Accounts accounts(database);
    // When both commands are given, only the import runs.
    if (!options.importUsers.isEmpty()) {
        const Result<int> imported = accounts.importFile(options.importUsers);
        if (!imported)
            return fail(QString::fromStdString(imported.error()), 1);
        QTextStream(stdout) << "toviread-server: " << *imported << " users imported\n";
        return 0;
    }
    const QString id = options.addUser;
    // The stored record is taken from after the first space of the user line, so an id with a
    // blank would make that split fall inside the id.
    if (id.contains(QRegularExpression(QStringLiteral("\\s"))))
        return fail(QStringLiteral("a user id has no blanks"));
    QString password = readPassword();
    if (password.isEmpty())
        return fail(QStringLiteral("--add-user reads the password from standard input"));
    // userLine gives an empty line when no random bytes for the salt were available; otherwise the
    // part after its first space is what gets stored.
    const QString line = userLine(id, password);
    // Overwrites the password's characters as soon as the line has been built.
    password.fill(QChar(' '));
    if (line.isEmpty())
        return fail(QStringLiteral("no random bytes for the salt"), 1);
    if (const Result<void> stored = accounts.store(id, line.section(' ', 1)); !stored)
        return fail(QString::fromStdString(stored.error()), 1);
    QTextStream(stdout) << "toviread-server: user " << id << " stored\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<Options> options = parse(app.arguments(), &error);
    if (!options)
        return fail(error);

    // The serving and database threads inherit this mask; the main thread takes the stop
    // signals itself.
    std::signal(SIGPIPE, SIG_IGN);
    // sigwait below needs SIGTERM and SIGINT blocked in every thread, or their default action
    // would end the process before the servers are stopped.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Opened before the user commands branch, since both paths use the database.
    Result<std::unique_ptr<Database>> database = Database::open(options->database);
    if (!database)
        return fail(QString::fromStdString(database.error()), 1);
    if (!options->importUsers.isEmpty() || !options->addUser.isEmpty())
        return changeUsers(*options, **database);

    FaultTable faults;
    for (const QString &fault : options->faults) {
        // Split at the first '=' so a rule may itself contain '='; an entry with no '=' or a rule
        // that FaultTable rejects is a usage error.
        const qsizetype eq = fault.indexOf('=');
        if (eq < 0 || !faults.set(fault.left(eq), fault.mid(eq + 1)))
            return fail(QStringLiteral("bad --fault %1").arg(fault));
    }
    RequestLog log(options->logFile);
    if (!options->logFile.isEmpty() && !log.isOpen())
        return fail(QStringLiteral("cannot open log file %1").arg(options->logFile));

    // A new token each run; it is printed below, so whoever started the server can read it from
    // standard output.
    const QByteArray controlToken = newControlToken();
    if (controlToken.isEmpty())
        return fail(QStringLiteral("no random bytes for the control token"));

    // The sites are declared before the services that capture them by reference, so the services
    // are destroyed first and their threads are joined while the sites still exist.
    ClientSite clientSite(options->dataDir, **database, std::chrono::seconds(options->loginHold),
                          options->loginLimit);
    const DownloadSite downloadSite(options->dataDir);
    HttpService client(QStringLiteral("client"),
                       [&clientSite](const Incoming &r) { return clientSite.answer(r); }, faults,
                       log, controlToken, options->connectionsPerAddress);
    HttpService download(QStringLiteral("download"),
                         [&downloadSite](const Incoming &r) { return downloadSite.answer(r); },
                         faults, log, controlToken, options->connectionsPerAddress);

    // Both ports are bound before either service starts, so a failed bind returns before anything
    // serves.
    const int clientPort = client.bind(options->host, options->clientPort);
    const int downloadPort = download.bind(options->host, options->downloadPort);
    if (clientPort < 0 || downloadPort < 0)
        return fail(QStringLiteral("cannot listen on %1").arg(options->host));
    client.start();
    download.start();

    const QString host = options->host.contains(':') ? '[' + options->host + ']' : options->host;
    std::printf("toviread-server client=http://%s:%d/ download=http://%s:%d/ control=%s\n",
                qPrintable(host), clientPort, qPrintable(host), downloadPort,
                controlToken.constData());
    // Flushed at once, because standard output may be a pipe that buffers the line a reader is
    // waiting for.
    std::fflush(stdout);

    int signal = 0;
    // Blocks until SIGTERM or SIGINT arrives, then stops both services before exiting with 0.
    sigwait(&stopSignals, &signal);
    client.stop();
    download.stop();
    return 0;
}
