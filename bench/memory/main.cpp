// bench_memory: the player's memory against the web engine's own floor, measured from outside.
// The figure is the sum of the proportional set size (Pss of /proc/PID/smaps_rollup) of a
// program and every process below it (the web engine's processes); beside it the same group's
// resident memory with each shared mapping counted once, which other programs on the machine do
// not change. Floor: bench_memory_floor, a bare QWebEngineView showing the catalog page the player
// shows, set up like the player's, idle 3 s (each "idle 3 s" begins once the screen has stayed
// the same for a second: the page's pictures have loaded).
// FloorAndFourPoints: the product started as a person starts it (launcher, player installed,
// reference servers on loopback): the catalog shown after the demo user's login, idle 3 s; the
// first book open on spread 2; the first movie of the animation column playing (3 s); the
// catalog again after both closed (idle 3 s), with the web engine processes it has then compared
// with those it had at first. The floor and the product never run at the same time (pages both
// map would be shared between them and counted smaller).
// LongSession (a soak, about 8 minutes): after one book and one movie, 30 book openings (open,
// three turns, a hot spot, close) and 10 movie openings (3 s, close), counting after each close
// the web engine processes, the scratch folder's files, the store's unpacked folders and what
// the player's open descriptors refer to against those before the first; the growth from the
// 5th opening to the last. Then 100 background sync
// rounds of the launcher (downloadRes through the link, each fetching one archive again), its
// figure after the last round against the first.
// The last line compares the catalog's Pss with the floor's.
#include "tests/e2e/product_fixture.h"

#include "platform/wait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>

namespace tv::test::e2e {
namespace {

constexpr int kIdleMs = 3000;
constexpr int kBoundMs = 30000;
constexpr double kCatalogTarget = 1.10;
constexpr double kBookTargetMiB = 30;
constexpr double kAnimationTargetMiB = 120;
constexpr double kClosedTargetMiB = 10;

// One process of a measured group: its id, what it is, its Pss in KiB.
struct ProcessFigure
{
    qint64 pid = 0;
    QString kind;
    qint64 pssKiB = 0;
};

// One mapping's resident pages: the shared ones by what they map, the private ones alone.
struct Mapping
{
    QString key; // device, inode and offset of a file; the address range of anonymous memory
    qint64 sharedKiB = 0;
    qint64 privateKiB = 0;
};

struct Point
{
    QString name;
    QList<ProcessFigure> processes;
    // Resident memory with every shared mapping counted once, at its largest: unlike Pss, not
    // made smaller by other programs on the machine that map the same libraries.
    qint64 onceKiB = 0;

    qint64 totalKiB() const
    {
        qint64 sum = 0;
        for (const ProcessFigure &p : processes)
            sum += p.pssKiB;
        return sum;
    }
    double totalMiB() const { return double(totalKiB()) / 1024; }
    QStringList kinds() const
    {
        QStringList list;
        for (const ProcessFigure &p : processes)
            list << p.kind;
        list.sort();
        return list;
    }
};

struct Figures
{
    Point floor;
    Point catalog;
    Point book;
    Point animation;
    Point closed;
    // The movie's sound heard while it played: the cuts keep it.
    int movieSoundMs = -1;
    bool measured = false;

    // The long session: the player after its 5th opening and after the last, the launcher
    // after its first sync round and after the last, and what was left over after each close.
    Point afterFifth;
    Point afterLast;
    Point launcherFirst;
    Point launcherLast;
    int bookOpenings = 0;
    int movieOpenings = 0;
    int syncRounds = 0;
    // What was left over after a close, and after which openings.
    std::map<QString, QList<int>> leftovers;
    bool soaked = false;
    bool synced = false;
};

Figures &figures()
{
    static Figures f;
    return f;
}

QList<qint64> groupOf(qint64 root)
{
    return QList<qint64>{root} + processesBelow(root);
}

// What a process is: the program's name, and for the web engine's processes their --type
// (and a utility's sub-type, e.g. the audio service).
QString commandKind(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    QString kind = QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
    for (const QByteArray &arg : args) {
        if (arg.startsWith("--type=") || arg.startsWith("--utility-sub-type="))
            kind += ' ' + QString::fromLatin1(arg.mid(arg.indexOf('=') + 1));
    }
    return kind;
}

// A zygote-started process keeps the zygote's command line: one whose parent is a zygote too is
// a renderer.
QString kindOf(qint64 pid)
{
    const QString kind = commandKind(pid);
    if (kind.endsWith(QLatin1String(" zygote"))
        && commandKind(parentProcess(pid)).endsWith(QLatin1String(" zygote")))
        return kind.section(' ', 0, 0) + QStringLiteral(" renderer");
    return kind;
}

qint64 pssKiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression pss(QStringLiteral("^Pss:\\s+(\\d+) kB"),
                                        QRegularExpression::MultilineOption);
    const auto match = pss.match(QString::fromLatin1(rollup.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// With BENCH_MEMORY_SMAPS naming a folder, each measured process's /proc/PID/smaps is kept
// there as <point>-<pid>.txt, to see which mappings hold the memory.
void keepSmaps(const QString &point, qint64 pid)
{
    const QString folder = qEnvironmentVariable("BENCH_MEMORY_SMAPS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    QFile out(QStringLiteral("%1/%2-%3.txt").arg(folder, point).arg(pid));
    if (out.open(QIODevice::WriteOnly))
        out.write(readFile(QStringLiteral("/proc/%1/smaps").arg(pid)));
}

QList<Mapping> mappingsOf(qint64 pid)
{
    QList<Mapping> mappings;
    static const QRegularExpression header(
        QStringLiteral("^([0-9a-f]+-[0-9a-f]+) \\S+ ([0-9a-f]+) (\\S+) (\\d+)"));
    const QList<QByteArray> lines = readFile(QStringLiteral("/proc/%1/smaps").arg(pid)).split('\n');
    for (const QByteArray &line : lines) {
        const auto match = header.match(QString::fromLatin1(line));
        if (match.hasMatch()) {
            const bool file = match.captured(4) != QLatin1String("0");
            mappings << Mapping{file ? match.captured(3) + ' ' + match.captured(4) + ' '
                                         + match.captured(2)
                                     : match.captured(1),
                                0, 0};
            continue;
        }
        if (mappings.isEmpty())
            continue;
        const qint64 kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("Shared_Clean:") || line.startsWith("Shared_Dirty:"))
            mappings.last().sharedKiB += kib;
        else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            mappings.last().privateKiB += kib;
    }
    return mappings;
}

Point measure(const QString &name, qint64 root)
{
    Point point{name, {}};
    const QString label = name.section(' ', 0, 0).remove(':');
    QHash<QString, qint64> shared;
    for (qint64 pid : groupOf(root)) {
        keepSmaps(label, pid);
        point.processes << ProcessFigure{pid, kindOf(pid), pssKiB(pid)};
        for (const Mapping &m : mappingsOf(pid)) {
            point.onceKiB += m.privateKiB;
            shared[m.key] = std::max(shared.value(m.key), m.sharedKiB);
        }
    }
    for (qint64 kib : shared)
        point.onceKiB += kib;
    return point;
}

void print(const Point &point)
{
    std::printf("memory: %s: %.1f MiB in %lld processes (resident, shared pages counted once: "
                "%.1f MiB)\n",
                qPrintable(point.name), point.totalMiB(),
                static_cast<long long>(point.processes.size()), double(point.onceKiB) / 1024);
    for (const ProcessFigure &p : point.processes)
        std::printf("memory:   %-48s %8.1f MiB\n", qPrintable(p.kind), double(p.pssKiB) / 1024);
}

// Ends a process group started by the benchmark and waits until none of it runs.
bool endGroup(qint64 root)
{
    const QList<qint64> group = groupOf(root);
    for (qint64 pid : group)
        ::kill(pid_t(pid), SIGKILL);
    return waitUntil(
        [&] {
            return std::none_of(group.begin(), group.end(),
                                [](qint64 pid) { return isRunning(pid); });
        },
        kBoundMs);
}

// What a closed window may leave behind, counted after each close.
struct Traces
{
    QStringList engineProcesses; // kinds of the processes below the player
    int scratchFiles = 0;        // decoded copies in the scratch folder
    int tempFolders = 0;         // unpacked books in the store's temp folder
    QStringList descriptors;     // what the player's open file descriptors refer to

    QString differenceFrom(const Traces &before) const
    {
        QStringList found;
        QStringList extra = engineProcesses;
        for (const QString &kind : before.engineProcesses)
            extra.removeOne(kind);
        if (!extra.isEmpty())
            found << "web engine processes: " + extra.join(", ");
        if (scratchFiles > before.scratchFiles)
            found << QStringLiteral("%1 scratch files").arg(scratchFiles - before.scratchFiles);
        if (tempFolders > before.tempFolders)
            found << QStringLiteral("%1 temp folders").arg(tempFolders - before.tempFolders);
        QStringList opened = descriptors;
        for (const QString &target : before.descriptors)
            opened.removeOne(target);
        if (!opened.isEmpty())
            found << QStringLiteral("%1 file descriptors (%2)")
                         .arg(opened.size())
                         .arg(opened.join(", "));
        return found.join("; ");
    }
};

// Waits until the whole screen has stayed the same for a second (a page's pictures loaded), then
// idles kIdleMs.
void settleAndIdle()
{
    QImage last = grabScreen();
    QElapsedTimer still;
    still.start();
    QElapsedTimer bound;
    bound.start();
    while (still.elapsed() < 1000 && bound.elapsed() < kBoundMs) {
        wait::waitMs(250);
        const QImage now = grabScreen();
        if (differingShare(last, now, now.rect()) > 0.001)
            still.restart();
        last = now;
    }
    wait::waitMs(kIdleMs);
}

class Memory : public ProductTest
{
protected:
    void prepare()
    {
        // BENCH_MEMORY_PLAYER names another player program to measure (e.g. an older build).
        const QString player =
            qEnvironmentVariable("BENCH_MEMORY_PLAYER", binDir() + "/toviread-player");
        ASSERT_NO_FATAL_FAILURE(servePrograms(player, binDir() + "/toviread-pass"));
        ASSERT_NO_FATAL_FAILURE(startServer());
        ASSERT_NO_FATAL_FAILURE(writeSettings());
    }

    Traces traces()
    {
        Traces t;
        for (const ProcessFigure &p : measure(QStringLiteral("traces"), playerPid()).processes) {
            if (p.pid != playerPid())
                t.engineProcesses << p.kind;
        }
        t.engineProcesses.sort();
        t.scratchFiles = int(QDir(scratch()).entryList(QDir::Files | QDir::Hidden).size());
        t.tempFolders = int(QDir(storeRoot() + "/temp")
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)
                                .size());
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(playerPid()));
        static const QRegularExpression number(QStringLiteral("[0-9]+"));
        for (const QString &fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            // Sockets and pipes by their kind: their inode numbers say nothing here.
            t.descriptors << QFile::symLinkTarget(fds.filePath(fd)).replace(number, "N");
        }
        return t;
    }

    // The first book: opened, turned three times with a hot spot read on its first page,
    // closed.
    void readBook()
    {
        ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
        ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
        QImage spread = settledScreen();
        ASSERT_FALSE(spread.isNull()) << "the cover did not come to rest";
        for (int turn = 1; turn <= 3; ++turn) {
            spread = turnPage(QStringLiteral("Right"), spread, QStringLiteral("soak-page"));
            ASSERT_FALSE(spread.isNull()) << "turn " << turn << " did not come to rest";
            if (turn == 1)
                ASSERT_TRUE(click(hotSpotCentre(1, 0)));
        }
        ASSERT_TRUE(click(kBookClose));
        ASSERT_TRUE(waitForCatalogPage()) << "the catalog did not come back after the book";
    }

    // The animation column's first movie: played 3 s, closed.
    void watchMovie()
    {
        ASSERT_TRUE(click(animationLink(1)));
        ASSERT_TRUE(waitForMoviePlaying()) << "no movie played";
        wait::waitMs(kIdleMs);
        ASSERT_TRUE(click(kMovieClose));
        ASSERT_TRUE(waitForCatalogPage()) << "the catalog did not come back after the movie";
    }

    void measureFloor()
    {
        QProcess floor;
        floor.setProcessEnvironment(productEnvironment());
        floor.setStandardOutputFile(QProcess::nullDevice());
        floor.setStandardErrorFile(QProcess::nullDevice());
        floor.start(binDir() + "/bench_memory_floor",
                    {server().clientBase(), QString::fromLatin1(kDemoUser),
                     QString::fromLatin1(kDemoPassword)});
        ASSERT_TRUE(floor.waitForStarted(10000));
        ASSERT_TRUE(waitForCatalogPage()) << "the floor's page was not painted";
        settleAndIdle();
        screenshot(QStringLiteral("floor"));
        figures().floor = measure(QStringLiteral("floor (bare web view, catalog page)"),
                                  floor.processId());
        ASSERT_TRUE(endGroup(floor.processId()));
        floor.waitForFinished(5000);
    }

    // Waits until the movie area keeps changing: a movie plays.
    static bool waitForMoviePlaying()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kBoundMs) {
            const QImage before = grabScreen(kMovieArea);
            wait::waitMs(200);
            const QImage after = grabScreen(kMovieArea);
            if (!isCatalogOnScreen(grabScreen()) && differingShare(before, after, before.rect()) > 0.01)
                return true;
        }
        return false;
    }
};

TEST_F(Memory, FloorAndFourPoints)
{
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(measureFloor());

    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    settleAndIdle();
    figures().catalog = measure(QStringLiteral("catalog (logged in, idle 3 s)"), playerPid());

    // The first book, turned to its second spread.
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    const QImage cover = settledScreen();
    ASSERT_FALSE(cover.isNull()) << "the cover did not come to rest";
    ASSERT_FALSE(turnPage(QStringLiteral("Right"), cover, QStringLiteral("book-spread-2")).isNull())
        << "the book did not turn to spread 2";
    figures().book = measure(QStringLiteral("book open on spread 2"), playerPid());
    ASSERT_TRUE(click(kBookClose));
    ASSERT_TRUE(waitForCatalogPage()) << "the catalog did not come back after the book";

    // The animation column's first movie, playing for 3 s.
    ASSERT_TRUE(sound().startRecording());
    ASSERT_TRUE(click(animationLink(1)));
    ASSERT_TRUE(waitForMoviePlaying()) << "no movie played";
    wait::waitMs(kIdleMs);
    figures().movieSoundMs = sound().soundMs();
    sound().stopRecording();
    screenshot(QStringLiteral("animation"));
    figures().animation = measure(QStringLiteral("animation playing"), playerPid());
    ASSERT_TRUE(click(kMovieClose));
    ASSERT_TRUE(waitForCatalogPage()) << "the catalog did not come back after the movie";

    settleAndIdle();
    figures().closed = measure(QStringLiteral("closed: the catalog again, book and movie closed"), playerPid());
    screenshot(QStringLiteral("closed"));
    figures().measured = true;
}

// 30 book openings and 10 movie openings (every fourth opening a movie), then 100 background
// sync rounds of the launcher, each fetching one archive the store no longer has.
TEST_F(Memory, LongSession)
{
    // BENCH_MEMORY_OPENINGS shortens the session (for trying the benchmark itself).
    const int kOpenings = qEnvironmentVariableIsSet("BENCH_MEMORY_OPENINGS")
        ? qEnvironmentVariableIntValue("BENCH_MEMORY_OPENINGS")
        : 40;
    constexpr int kRounds = 100;
    ASSERT_NO_FATAL_FAILURE(prepare());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    wait::waitMs(kIdleMs);
    // A book and a movie once before counting: the book's first opening fetches and unpacks it,
    // the first movie starts what the engine keeps for the program's life.
    ASSERT_NO_FATAL_FAILURE(readBook());
    ASSERT_NO_FATAL_FAILURE(watchMovie());
    wait::waitMs(kIdleMs);
    const Traces before = traces();
    Figures &f = figures();
    for (int opening = 1; opening <= kOpenings; ++opening) {
        SCOPED_TRACE(opening);
        if (opening % 4 == 0) {
            ASSERT_NO_FATAL_FAILURE(watchMovie());
            ++f.movieOpenings;
        } else {
            ASSERT_NO_FATAL_FAILURE(readBook());
            ++f.bookOpenings;
        }
        // The closed window's processes end and its freed memory is returned meanwhile.
        wait::waitMs(kIdleMs);
        const QString left = traces().differenceFrom(before);
        if (!left.isEmpty())
            f.leftovers[left] << opening;
        if (opening == 5)
            f.afterFifth = measure(QStringLiteral("after the 5th opening"), playerPid());
    }
    f.afterLast = measure(QStringLiteral("after the last opening"), playerPid());
    f.soaked = true;

    // The launcher's rounds: each one's archive removed from the store first, and the round
    // over once the launcher has written it back.
    const QStringList archives =
        QDir(data().path() + "/download/res").entryList({"*.tovi"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(archives.isEmpty());
    const qint64 launcherPid = launcher().processId();
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString archive = storeRoot() + "/res/" + archives.at(round % archives.size());
        QFile::remove(archive);
        // A book's opening asks the launcher to stop its list, which the next list obeys: the
        // rounds start with that request taken back.
        ASSERT_EQ(sendLink(QStringLiteral("stopDownload@0@@")), 0);
        ASSERT_EQ(sendLink(QStringLiteral("downloadRes@@@")), 0);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(archive); }, kBoundMs))
            << "the round did not fetch " << qPrintable(archive);
        ++f.syncRounds;
        if (round == 1) {
            wait::waitMs(kIdleMs);
            f.launcherFirst = measure(QStringLiteral("launcher after the 1st round"), launcherPid);
        }
    }
    wait::waitMs(kIdleMs);
    f.launcherLast = measure(QStringLiteral("launcher after the last round"), launcherPid);
    f.synced = true;
}

} // namespace
} // namespace tv::test::e2e

int main(int argc, char **argv)
{
    using namespace tv::test::e2e;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    const Figures &f = figures();
    auto once = [](const Point &p) { return double(p.onceKiB) / 1024; };
    if (f.soaked) {
        for (const Point *point : {&f.afterFifth, &f.afterLast})
            print(*point);
        std::printf("memory: long session: %d book and %d movie openings; from the 5th to the last "
                    "%+.1f %% (counted once; Pss %+.1f %%) (target <= +2 %%)\n",
                    f.bookOpenings, f.movieOpenings,
                    100 * (once(f.afterLast) / once(f.afterFifth) - 1),
                    100 * (f.afterLast.totalMiB() / f.afterFifth.totalMiB() - 1));
        if (f.leftovers.empty())
            std::printf("memory: left over after a close: nothing\n");
        for (const auto &[left, openings] : f.leftovers) {
            QStringList numbers;
            for (int opening : openings)
                numbers << QString::number(opening);
            std::printf("memory: left over after %lld of the closes (openings %s): %s\n",
                        static_cast<long long>(openings.size()), qPrintable(numbers.join(',')),
                        qPrintable(left));
        }
    }
    if (f.synced) {
        for (const Point *point : {&f.launcherFirst, &f.launcherLast})
            print(*point);
        std::printf("memory: launcher: %d sync rounds; the last against the 1st %+.1f %% (counted "
                    "once; Pss %+.1f %%) (target within 5 %%)\n",
                    f.syncRounds, 100 * (once(f.launcherLast) / once(f.launcherFirst) - 1),
                    100 * (f.launcherLast.totalMiB() / f.launcherFirst.totalMiB() - 1));
    }
    if (!f.measured) {
        std::printf("memory: ratio=-1 (target <= %.2f): not measured\n", kCatalogTarget);
        return 1;
    }
    for (const Point *point : {&f.floor, &f.catalog, &f.book, &f.animation, &f.closed})
        print(*point);
    const double catalog = f.catalog.totalMiB();
    std::printf("memory: book open: catalog %+.1f MiB (target <= +%.0f)\n",
                f.book.totalMiB() - catalog, kBookTargetMiB);
    std::printf("memory: animation playing: catalog %+.1f MiB (target <= +%.0f)\n",
                f.animation.totalMiB() - catalog, kAnimationTargetMiB);
    QStringList extra = f.closed.kinds();
    for (const QString &kind : f.catalog.kinds())
        extra.removeOne(kind);
    std::printf("memory: both closed: catalog %+.1f MiB (target <= +%.0f); processes the catalog "
                "did not have: %s\n",
                f.closed.totalMiB() - catalog, kClosedTargetMiB,
                extra.isEmpty() ? "none" : qPrintable(extra.join(", ")));
    std::printf("memory: the movie's sound heard for %d ms while it played\n", f.movieSoundMs);
    std::printf("memory: counted once: catalog %.2f x the floor; book %+.1f MiB, animation %+.1f "
                "MiB, both closed %+.1f MiB\n",
                once(f.catalog) / once(f.floor), once(f.book) - once(f.catalog),
                once(f.animation) - once(f.catalog), once(f.closed) - once(f.catalog));
    std::printf("memory: ratio=%.3f (target <= %.2f)\n", catalog / f.floor.totalMiB(),
                kCatalogTarget);
    return failed;
}
