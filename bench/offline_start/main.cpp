// bench_offline_start: the start without a network as a person meets it. The store holds the
// player and the extractor (copies of build/bin/toviread-player and toviread-pass), both
// server addresses name loopback ports nothing listens on, and the clock runs from the start
// of the launcher until a window of the player is visible on the display (the login window,
// its first). Median of 5 starts, each ended before the next; polled every 20 ms, so that is
// the resolution. The last line compares the median with 10 s.
#include "tests/support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr qint64 kBoundMs = 60000;
constexpr double kTargetMs = 10000.0;
constexpr int kPollMs = 20;

// The process whose program is exactly file, or 0.
qint64 processOf(const QString &file)
{
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == file)
            return pid;
    }
    return 0;
}

bool showsWindow(qint64 pid)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    search.waitForFinished(5000);
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

bool install(const QString &program, const QString &target)
{
    QFile::remove(target);
    return QFile::copy(tv::test::binDir() + '/' + program, target)
        && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner
                                             | QFile::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        err << "bench_offline_start: needs a display (scripts/bench.sh starts one)\n";
        return 1;
    }
    QTemporaryDir temp;
    const QString drive = temp.path() + "/drive";
    const QString run = temp.path() + "/run";
    const QString root = drive + "/toviread";
    const QString player = root + "/toviread.dll";
    if (!temp.isValid() || !QDir().mkpath(root) || !QDir().mkpath(run)
        || !QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !install("toviread-player", player) || !install("toviread-pass", root + "/pass.dll")) {
        err << "bench_offline_start: cannot prepare the store in " << temp.path() << '\n';
        return 1;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(tv::test::closedPort());
    env.insert("TOVIREAD_DRIVE", drive);
    env.insert("TOVIREAD_CLIENT_SERVER", refused);
    env.insert("TOVIREAD_DOWNLOAD_SERVER", refused);
    env.insert("TOVIREAD_CONFIG", temp.path() + "/absent.ini");
    env.insert("XDG_RUNTIME_DIR", run);
    env.remove("QT_QPA_PLATFORM");

    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        launcher.start(tv::test::binDir() + "/toviread", {});
        qint64 pid = 0;
        while (clock.elapsed() < kBoundMs && !(pid && showsWindow(pid))) {
            if (!pid)
                pid = processOf(player);
            QThread::msleep(kPollMs);
        }
        const double ms = double(clock.elapsed());
        const bool shown = pid && showsWindow(pid);
        if (pid)
            ::kill(pid_t(pid), SIGKILL);
        launcher.kill();
        launcher.waitForFinished(5000);
        if (!shown) {
            err << "bench_offline_start: no window of the player within " << kBoundMs
                << " ms\n";
            return 1;
        }
        times.push_back(ms);
    }

    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    QTextStream out(stdout);
    out << "launcher start to the login window, servers refused: median " << median
        << " ms of " << kRuns << " (min " << times.front() << ", max " << times.back()
        << ")\n";
    out << "offline_start: ratio=" << qSetRealNumberPrecision(2) << median / kTargetMs
        << " (target <= 1)\n";
    return 0;
}
