// toviread-server: the reference client server and download server on one data folder, for
// tests and the demo. Prints one line with both base addresses and the control token once
// both listen, then serves until SIGTERM or SIGINT.
#include "tools/server/client_site.h"
#include "tools/server/download_site.h"
#include "tools/server/faults.h"
#include "tools/server/http_service.h"
#include "tools/server/request_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace {

using namespace tv::server;

struct Options
{
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int clientPort = 0;
    int downloadPort = 0;
    QString logFile;
    QStringList faults; // PREFIX=RULE
    int loginHold = 600;
    int loginLimit = kLoginAttemptsPerWindow;
};

int fail(const QString &message)
{
    QTextStream(stderr) << "toviread-server: " << message << '\n';
    return 2;
}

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
    });
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    Options options;
    options.dataDir = parser.value(QStringLiteral("data"));
    if (options.dataDir.isEmpty() || !QDir(options.dataDir).exists()) {
        *error = QStringLiteral("--data DIR must name an existing folder");
        return std::nullopt;
    }
    auto number = [&](const char *name, int fallback, int *out) {
        if (!parser.isSet(QLatin1String(name)))
            return (*out = fallback, true);
        bool ok = false;
        *out = parser.value(QLatin1String(name)).toInt(&ok);
        if (!ok || *out < 0)
            *error = QStringLiteral("--%1 needs a number").arg(QLatin1String(name));
        return ok && *out >= 0;
    };
    if (!number("client-port", 0, &options.clientPort)
        || !number("download-port", 0, &options.downloadPort)
        || !number("login-hold", 600, &options.loginHold)
        || !number("login-limit", kLoginAttemptsPerWindow, &options.loginLimit))
        return std::nullopt;
    if (options.loginLimit < 1) {
        *error = QStringLiteral("--login-limit needs at least 1");
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("host")))
        options.host = parser.value(QStringLiteral("host"));
    options.logFile = parser.value(QStringLiteral("log"));
    options.faults = parser.values(QStringLiteral("fault"));
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<Options> options = parse(app.arguments(), &error);
    if (!options)
        return fail(error);

    // The serving threads inherit this mask; the main thread takes the stop signals itself.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    FaultTable faults;
    for (const QString &fault : options->faults) {
        const qsizetype eq = fault.indexOf('=');
        if (eq < 0 || !faults.set(fault.left(eq), fault.mid(eq + 1)))
            return fail(QStringLiteral("bad --fault %1").arg(fault));
    }
    RequestLog log(options->logFile);
    if (!options->logFile.isEmpty() && !log.isOpen())
        return fail(QStringLiteral("cannot open log file %1").arg(options->logFile));

    const QByteArray controlToken = newControlToken();
    if (controlToken.isEmpty())
        return fail(QStringLiteral("no random bytes for the control token"));

    ClientSite clientSite(options->dataDir, std::chrono::seconds(options->loginHold),
                          options->loginLimit);
    const DownloadSite downloadSite(options->dataDir);
    HttpService client(QStringLiteral("client"),
                       [&clientSite](const Incoming &r) { return clientSite.answer(r); }, faults,
                       log, controlToken);
    HttpService download(QStringLiteral("download"),
                         [&downloadSite](const Incoming &r) { return downloadSite.answer(r); },
                         faults, log, controlToken);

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
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    client.stop();
    download.stop();
    return 0;
}
