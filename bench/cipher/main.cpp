// bench_cipher [MIB] [DIR]: encodes and decodes a file of MIB mebibytes (512 by default) with
// `toviread-pack encrypt` / `decrypt`, whole program runs, in a scratch folder under DIR (by
// default /dev/shm, memory-backed, so that disk write-back does not decide the figure), and
// times both against `dd bs=1M` of the same file in the same folder, which passes the same
// bytes through user space as decoding must. In turn, best of five rounds each. The last line
// compares decoding with dd.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

constexpr int kRounds = 5;
constexpr qint64 kMiB = 1024 * 1024;

bool writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator rng(2024);
    QByteArray block(kMiB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), std::min<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(kMiB) != fb.read(kMiB))
            return false;
    }
    return true;
}

// Seconds one step takes, with its output file removed first; negative when it fails.
double timed(const QString &output, const std::function<bool()> &step)
{
    QFile::remove(output);
    QElapsedTimer timer;
    timer.start();
    return step() ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

struct Race
{
    double reference = -1; // best time of dd
    double measured = -1;  // best time of the cipher step
};

// Runs dd and the cipher step in turn, kRounds times, so that both see the same load.
Race race(const std::function<double()> &reference, const std::function<double()> &measured)
{
    Race best;
    for (int round = 0; round < kRounds; ++round) {
        const double r = reference();
        const double m = measured();
        if (r < 0 || m < 0)
            return {};
        best.reference = round == 0 ? r : std::min(best.reference, r);
        best.measured = round == 0 ? m : std::min(best.measured, m);
    }
    return best;
}

bool copyFile(const QString &from, const QString &to)
{
    return QProcess::execute("dd", {"if=" + from, "of=" + to, "bs=1M", "status=none"}) == 0;
}

// One run of the content tool, as people and the demo run it.
bool pack(const QStringList &args)
{
    return QProcess::execute(QCoreApplication::applicationDirPath() + "/toviread-pack", args) == 0;
}

void report(QTextStream &out, const char *name, double seconds, qint64 bytes, double reference)
{
    out << qSetFieldWidth(8) << Qt::left << name << qSetFieldWidth(0) << Qt::fixed
          << qSetRealNumberPrecision(3) << seconds << " s  " << qSetRealNumberPrecision(0)
          << double(bytes) / 1e6 / seconds << " MB/s  " << qSetRealNumberPrecision(2)
          << seconds / reference << " x dd\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 size = (args.size() > 1 ? args.at(1).toLongLong() : 512) * kMiB;
    const QString parent = args.size() > 2 ? args.at(2)
        : QFileInfo(QStringLiteral("/dev/shm")).isWritable()
        ? QStringLiteral("/dev/shm")
        : QCoreApplication::applicationDirPath() + "/..";
    QTemporaryDir dir(parent + "/bench-cipher-XXXXXX");
    if (size <= 0 || !dir.isValid() || !writeRandomFile(dir.filePath("plain"), size)) {
        QTextStream(stderr) << "bench_cipher: cannot prepare " << size << " bytes in " << parent
                            << '\n';
        return 1;
    }
    const QString plain = dir.filePath("plain");
    const QString container = dir.filePath("container");
    const QString decoded = dir.filePath("decoded");
    const QString copy = dir.filePath("copy");

    const Race encoding = race([&] { return timed(copy, [&] { return copyFile(plain, copy); }); },
                               [&] {
                                   return timed(container, [&] {
                                       return pack({"encrypt", plain, container});
                                   });
                               });
    const Race decoding =
        race([&] { return timed(copy, [&] { return copyFile(container, copy); }); },
             [&] {
                 return timed(decoded, [&] { return pack({"decrypt", container, decoded}); });
             });
    if (encoding.measured < 0 || decoding.measured < 0 || !sameContent(plain, decoded)) {
        QTextStream(stderr) << "bench_cipher: a step failed or the decoded file differs\n";
        return 1;
    }

    QTextStream out(stdout);
    out << size / kMiB << " MiB in " << dir.path() << ", best of " << kRounds << " runs\n";
    report(out, "dd", encoding.reference, size, encoding.reference);
    report(out, "encode", encoding.measured, size, encoding.reference);
    report(out, "dd", decoding.reference, size, decoding.reference);
    report(out, "decode", decoding.measured, size, decoding.reference);
    out << "cipher: ratio=" << qSetRealNumberPrecision(2) << decoding.measured / decoding.reference
          << " (target <= 1.3)\n";
    return 0;
}
