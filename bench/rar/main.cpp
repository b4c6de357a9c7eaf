// Extracts the largest compressed fixtures, a 50 MB archive of our writer and a 30 MB RAR5
// archive with LZ-compressed data (from the tests' stream writer), several times each, with
// toviread-pass and with unar, and reports MB/s, each child's peak memory and the ratio of our
// time to unar's over the archives both read. Last line:
//   rar: ratio=<ours/unar> (target <= 1.0)
#include "rar/rar5/writer.h"
#include "tests/rar/child_run.h"
#include "tests/rar/lz_stream.h"
#include "tests/rar/rar5_builder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each program extracts each archive this many times; best() keeps the fastest time.
constexpr int kRounds = 5;

// password stays empty for the fixtures. megabytes is set by unpackedMegabytes before timing and
// divides the run times into MB/s.
struct Archive
{
    fs::path path;
    std::string password;
    double megabytes = 0; // unpacked
};

using Run = tv::test::ChildRun;
using tv::test::runChild;

// Best of kRounds runs, each into a fresh folder.
Run best(const std::vector<std::string> &argv, const fs::path &out)
{
    Run result;
    for (int i = 0; i < kRounds; ++i) {
        // Emptied before every round, so each extraction starts from a missing folder.
        fs::remove_all(out);
        const Run run = runChild(argv);
        // The first failing round is returned as it stands, so the caller sees ok false.
        if (!run.ok)
            return run;
        // result starts with ok false, so the first round always sets seconds: rounds of 1.2, 0.9
        // and 1.0 s leave 0.9.
        if (!result.ok || run.seconds < result.seconds)
            result.seconds = run.seconds;
        // Memory is the largest over the rounds, while time is the smallest.
        result.peakKb = std::max(result.peakKb, run.peakKb);
        result.ok = true;
    }
    fs::remove_all(out);
    return result;
}

// Extracts once with the pass program and sums the sizes of the folder's top-level entries, in
// decimal MB. A failed run counts whatever landed, possibly 0.
double unpackedMegabytes(const fs::path &passProgram, const Archive &archive, const fs::path &out)
{
    fs::remove_all(out);
    runChild({passProgram.string(), "e", "-O+", "-hp" + archive.password, archive.path.string(),
              out.string()});
    std::uintmax_t total = 0;
    if (fs::exists(out))
        for (const auto &entry : fs::directory_iterator(out))
            total += entry.file_size();
    fs::remove_all(out);
    return static_cast<double>(total) / 1e6;
}

// A 50 MB page-like archive of our writer (half random, half repetitive data) and a 30 MB
// RAR5 archive with compressed data.
bool makeArchives(const fs::path &work, const fs::path &written, const fs::path &compressed)
{
    const fs::path big = work / "big.bin";
    {
        std::ofstream out(big, std::ios::binary);
        std::mt19937 random(7);
        std::vector<char> block(1 << 20);
        for (int mb = 0; mb < 50; ++mb) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = mb % 2 ? static_cast<char>(random()) : static_cast<char>(i % 251);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // The password must match the one main passes for this archive.
    if (const tv::Result<void> made = tv::rar::rar5::writeArchive(
            written.string(), {{big.string(), "big.bin"}}, "bench pw");
        !made) {
        std::fprintf(stderr, "bench_rar: %s\n", made.error().c_str());
        return false;
    }
    // Only the archive stays in the work folder once the source is packed.
    fs::remove(big);

    {
        tv::test::LzSample sample;
        // 30u << 20 is 31,457,280 bytes.
        const std::vector<std::uint8_t> stream = sample.make(30u << 20, 100000);
        tv::test::Rar5File file("lz.bin", sample.output);
        file.stream = stream;
        file.compression = tv::test::rar5Compression(3, 0);
        const std::vector<std::uint8_t> archive = tv::test::rar5Archive({file});
        std::ofstream out(compressed, std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.data()),
            static_cast<std::streamsize>(archive.size()));
    }
    return true;
}

} // namespace

int main()
{
    // Reading /proc/self/exe finds the bench's own folder, where toviread-pass must sit beside it.
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const fs::path pass = bin / "toviread-pass";
    const char *fixturesEnv = std::getenv("TOVIREAD_FIXTURES");
    // The environment variable, when set, overrides the built-in fixture folder.
    const fs::path fixtures = fs::path(fixturesEnv ? fixturesEnv : TOVIREAD_FIXTURES_DIR) / "rar";
    // The process id keeps concurrent runs out of each other's folders.
    const fs::path work = fs::temp_directory_path() / ("bench_rar." + std::to_string(getpid()));
    fs::create_directories(work);

    // Made in a child process: the children measured later start from this process's memory
    // high-water mark, which must stay small.
    const fs::path written = work / "writer-50mb.rar";
    const fs::path compressed = work / "lz-30mb.rar";
    const pid_t maker = fork();
    if (maker == 0)
        _exit(makeArchives(work, written, compressed) ? 0 : 1);
    int status = 0;
    // A failed fork or wait, a child ended by a signal, or a non-zero exit all stop the bench.
    if (maker < 0 || waitpid(maker, &status, 0) != maker || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_rar: cannot make the archives\n");
        return 1;
    }

    std::vector<Archive> archives;
    for (const char *name : {"rar_binary_data.rar", "FolderTest.rar", "rar_compress_normal.rar",
                             "rar_compress_best.rar", "rar5_solid.rar"}) {
        // Missing fixtures are skipped silently, so the table may list only the two archives made
        // here.
        if (fs::exists(fixtures / name))
            archives.push_back({fixtures / name, ""});
    }
    archives.push_back({compressed, ""});
    archives.push_back({written, "bench pw"});

    const fs::path out = work / "out";
    double oursTotal = 0, unarTotal = 0;
    std::printf("%-26s %9s %10s %10s %10s %10s %7s\n", "archive", "MB", "ours MB/s", "ours KB",
                "unar MB/s", "unar KB", "ratio");
    for (Archive &a : archives) {
        a.megabytes = unpackedMegabytes(pass, a, out);
        const Run ours = best({pass.string(), "e", "-O+", "-hp" + a.password,
                                     a.path.string(), out.string()}, out);
        std::vector<std::string> unarArgs = {"unar", "-q", "-f", "-D", "-o", out.string()};
        // unar gets -p only for a password, while toviread-pass always gets -hp, empty or not.
        if (!a.password.empty())
            unarArgs.insert(unarArgs.end(), {"-p", a.password});
        unarArgs.push_back(a.path.string());
        const Run theirs = best(unarArgs, out);
        const std::string name = a.path.filename().string();
        // Without our time the row is left out, and so is unar's time for it.
        if (!ours.ok) {
            std::printf("%-26s failed with toviread-pass\n", name.c_str());
            continue;
        }
        std::printf("%-26s %9.2f %10.1f %10ld", name.c_str(), a.megabytes,
                    a.megabytes / ours.seconds, ours.peakKb);
        // Only archives both read add to the totals, so the ratio weighs by time: 2 s against 1 s
        // and 1 s against 3 s give 3/4 = 0.75.
        if (theirs.ok) {
            oursTotal += ours.seconds;
            unarTotal += theirs.seconds;
            std::printf(" %10.1f %10ld %7.2f\n", a.megabytes / theirs.seconds, theirs.peakKb,
                        ours.seconds / theirs.seconds);
        } else {
            std::printf(" %10s %10s %7s\n", "-", "-", "-");
        }
    }
    fs::remove_all(work);
    // When no archive was read by both programs, there is no ratio and the exit status is 1.
    if (unarTotal <= 0) {
        std::printf("rar: ratio=nan (target <= 1.0)\n");
        return 1;
    }
    std::printf("rar: ratio=%.3f (target <= 1.0)\n", oursTotal / unarTotal);
    return 0;
}
