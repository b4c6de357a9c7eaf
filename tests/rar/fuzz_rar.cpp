// libFuzzer target: any bytes as an archive, extracted the way toviread-pass does it. Each
// input gives a result or a clean error; nothing may appear outside the destination.
#include "tools/pass/flat_extract.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    char pattern[] = "/tmp/fuzz_rar.XXXXXX";
    if (!::mkdtemp(pattern))
        return 0;
    const fs::path root(pattern);
    const fs::path archive = root / "in.rar";
    if (std::FILE *f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const tv::Result<int> result =
        tv::pass::extractFlat(archive.string(), (root / "out").string(), "password");
    if (!result && result.error().empty())
        std::abort();
    for (const auto &entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.rar" && name != "out")
            std::abort(); // something written beside the destination
    }
    if (fs::exists(root / "out"))
        for (const auto &entry : fs::recursive_directory_iterator(root / "out"))
            if (entry.is_symlink() || entry.is_directory())
                std::abort();
    fs::remove_all(root);
    return 0;
}
