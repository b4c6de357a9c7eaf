// bench_swf [RUNS]: the animation window's start of a movie, from playSWF to the first frame
// the Flash player shows (the movie's frame 1 reporting through an FSCommand), for a 1 MB movie of ours already in
// the store, after one warm-up start. Prints each run, the median and the resident memory of
// the player and of its web engine processes with the window open; the last line reads
//   swf: ratio=<median ms / 300> (target <= 1.0)
#include "tools/pack/demo_movie.h"
#include "browser/web_engine_start.h"
#include "flash/flash_scheme.h"
#include "flash/shockwave_flash.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/animation/frm_swf.h"
#include "player/content/crypt_file.h"
#include "player/session/program_values.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr double kTargetMs = 300;

// Resident kilobytes of process pid, from /proc.
qint64 residentKb(const QString &pid)
{
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The resident kilobytes of the child processes of pid (the web engine's helpers).
qint64 childrenResidentKb(const QString &pid)
{
    qint64 total = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == pid.toLatin1())
            total += residentKb(entry);
    }
    return total;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        tv::wait::waitMs(1);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    tv::flash::registerFlashScheme();
    // The player's engine start and flags: software drawing, WebAssembly compiled as the
    // player has it.
    tv::deferWebEngineStart();
    tv::setWebEngineFlags();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir drive;
    qputenv("TOVIREAD_DRIVE", drive.path().toUtf8());
    qputenv("TOVIREAD_CONFIG", drive.filePath("none.ini").toUtf8());
    if (qEnvironmentVariableIsEmpty("TOVIREAD_RUFFLE"))
        qputenv("TOVIREAD_RUFFLE", (tv::test::binDir() + "/ruffle").toUtf8());
    tv::ProgramValues values;
    const tv::Store store = tv::Store::current();
    store.createFolders();

    tv::swf::DemoMovieOptions options;
    options.frames = 240;
    options.frameRate = 24;
    options.minimumSize = 1 << 20;
    const QByteArray movie = tv::swf::demoMovie(options);
    {
        QSaveFile plain(drive.filePath("bench-plain.swf"));
        if (!plain.open(QIODevice::WriteOnly) || plain.write(movie) != movie.size() || !plain.commit()) {
            out << "bench_swf: cannot write the movie\n";
            return 1;
        }
    }
    tv::content::cryptFile(drive.filePath("bench-plain.swf"), store.res() + "/bench.swf", true);
    out << "movie: " << movie.size() << " bytes, " << options.frames << " frames\n";

    values.animationListId = 0; // no list: only the movie itself
    values.animationFileName = QStringLiteral("bench.swf");
    tv::frmSWF window;
    window.load();
    window.Timer1()->stop();
    window.show();

    // playSWF returns after the decode, the load request and its 20 ms wait; the player
    // shows the first frame some time later.
    qint64 returned = 0;
    const auto start = [&window, &returned]() -> qint64 {
        QElapsedTimer clock;
        clock.start();
        window.playSWF(QStringLiteral("bench.swf"));
        returned = clock.elapsed();
        if (!waitFor([&] { return window.Flash() && window.Flash()->shown(); }, 30000))
            return -1;
        return clock.elapsed();
    };
    const qint64 warm = start();
    out << "warm-up start: " << warm << " ms\n";
    if (warm < 0) {
        out << "bench_swf: the movie did not start: "
            << (window.Flash() ? window.Flash()->error() : QStringLiteral("no player")) << '\n';
        return 1;
    }
    QList<qint64> times;
    for (int i = 0; i < runs; ++i) {
        tv::wait::waitMs(300);
        const qint64 ms = start();
        out << "run " << i + 1 << ": " << ms << " ms (playSWF returned after " << returned
            << " ms)\n";
        out.flush();
        if (ms < 0)
            return 1;
        times.append(ms);
    }
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 ? double(times[times.size() / 2])
                                            : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2.0;
    const QString self = QString::number(getpid());
    const qint64 player = residentKb(self);
    const qint64 engine = childrenResidentKb(self);
    out << "median: " << median << " ms over " << runs << " starts\n";
    out << "resident memory with the window open: player " << player / 1024 << " MiB, web engine "
        << "processes " << engine / 1024 << " MiB, together " << (player + engine) / 1024 << " MiB\n";
    out << "swf: ratio=" << QString::number(median / kTargetMs, 'f', 3) << " (target <= 1.0)\n";
    return 0;
}
