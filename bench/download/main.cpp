// Downloads a 64 MiB file from the reference server on loopback, alternately with curl -o and
// with the download control (BeginDownload with Wait), and compares the median throughputs.
// Then the control downloads a 64 MiB and a 512 MiB file once each, and the process's peak
// resident memory during each download is measured: it must not grow with the file.
// The last line reads "download: ratio=<ours / curl> (target >= 0.8)" and both peaks.
#include "controls/download/bkdlcontrol.h"
#include "tests/support/reference_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kSize = qint64(64) << 20;
constexpr qint64 kLargeSize = qint64(512) << 20;
constexpr int kRounds = 5;

bool writeRandomFile(const QString &path, qint64 size = kSize)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator generator(1);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Seconds one download took, or nothing when it failed or delivered the wrong size.
std::optional<double> timeCurl(const QString &url, const QString &target)
{
    QFile::remove(target);
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {"-s", "-f", "-o", target, url});
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
        return std::nullopt;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return QFileInfo(target).size() == kSize ? std::optional(seconds) : std::nullopt;
}

struct ControlTiming
{
    double seconds = 0;      // BeginDownload until it returned
    double dataSeconds = 0;  // until the last byte was received
};

std::optional<ControlTiming> timeControl(tv::bkDLControl &control, const QString &url,
                                         const QString &folder, qint64 size = kSize)
{
    control.setFileURL(url);
    control.setSaveFilePath(folder);
    QFile::remove(control.SaveFileName());
    QElapsedTimer clock;
    ControlTiming timing;
    const QMetaObject::Connection progress =
        QObject::connect(&control, &tv::bkDLControl::DLProgress, [&](float, qint32 read) {
            if (read == size)
                timing.dataSeconds = clock.nsecsElapsed() / 1e9;
        });
    clock.start();
    const bool done = control.BeginDownload(true);
    timing.seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(progress);
    if (!done || QFileInfo(control.SaveFileName()).size() != size)
        return std::nullopt;
    return timing;
}

// A figure of /proc/self/status in MiB ("VmHWM" the peak resident size, "VmRSS" the current).
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Starts a new peak: the peak resident size becomes the current one.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The peak resident memory (MiB) of the process while the control downloads url; -1 when the
// download failed or the peak cannot be measured.
double peakDuring(tv::bkDLControl &control, const QString &url, const QString &folder,
                  qint64 size)
{
    QFile::remove(QDir(folder).filePath(QFileInfo(url).fileName()));
    if (!resetPeak())
        return -1;
    const auto timing = timeControl(control, url, folder, size);
    const double peak = statusMiB("VmHWM");
    QFile::remove(control.SaveFileName());
    return timing ? peak : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double megabytesPerSecond(double seconds)
{
    return double(kSize) / (1 << 20) / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir data;
    QTemporaryDir out;
    if (!data.isValid() || !out.isValid()
        || !writeRandomFile(data.filePath(QStringLiteral("download/common/big.bin")))
        || !writeRandomFile(data.filePath(QStringLiteral("download/common/large.bin")),
                            kLargeSize)) {
        std::fprintf(stderr, "download: cannot write the test file\n");
        return 1;
    }
    const tv::test::ReferenceServer server(data.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "download: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString url = server.downloadBase() + QStringLiteral("download/common/big.bin");

    QDir().mkpath(out.filePath(QStringLiteral("ours")));
    tv::bkDLControl control;
    control.resize(301, 23);
    control.show();
    std::vector<double> curlSeconds;
    std::vector<double> ourSeconds;
    for (int round = 0; round < kRounds; ++round) {
        const auto curl = timeCurl(url, out.filePath(QStringLiteral("curl.bin")));
        const auto ours = timeControl(control, url, out.filePath(QStringLiteral("ours")));
        if (!curl || !ours) {
            std::fprintf(stderr, "download: round %d failed (curl %s, control %s)\n", round + 1,
                         curl ? "ok" : "failed", ours ? "ok" : "failed");
            return 1;
        }
        curlSeconds.push_back(*curl);
        ourSeconds.push_back(ours->seconds);
        std::printf("round %d: curl %.1f MB/s, control %.1f MB/s (last byte after %.0f ms, "
                    "file in place %.0f ms later)\n",
                    round + 1, megabytesPerSecond(*curl), megabytesPerSecond(ours->seconds),
                    ours->dataSeconds * 1000, (ours->seconds - ours->dataSeconds) * 1000);
    }
    const double curlRate = megabytesPerSecond(median(curlSeconds));
    const double ourRate = megabytesPerSecond(median(ourSeconds));
    std::printf("median of %d: curl -o %.1f MB/s, bkDLControl %.1f MB/s (64 MiB, loopback)\n",
                kRounds, curlRate, ourRate);

    const QString folder = out.filePath(QStringLiteral("ours"));
    const double peakSmall = peakDuring(control, url, folder, kSize);
    const double peakLarge = peakDuring(
        control, server.downloadBase() + QStringLiteral("download/common/large.bin"), folder,
        kLargeSize);
    if (peakSmall < 0 || peakLarge < 0) {
        std::fprintf(stderr, "download: the memory rounds failed\n");
        return 1;
    }
    std::printf("peak resident memory of the process: %.1f MiB downloading 64 MiB, %.1f MiB "
                "downloading 512 MiB\n",
                peakSmall, peakLarge);
    std::printf("download: ratio=%.2f (target >= 0.8), peak resident %.0f MiB at 64 MiB and "
                "%.0f MiB at 512 MiB\n",
                ourRate / curlRate, peakSmall, peakLarge);
    return 0;
}
