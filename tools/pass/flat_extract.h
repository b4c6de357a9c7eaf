#pragma once

// Extracts every file of an archive into one folder without stored folders (what "e" does),
// overwriting files of the same name. All or nothing: the files are unpacked and verified in a
// staging folder beside dest and moved in only when the whole archive was read without fault
// and every name can be used; a move that still fails is undone. Otherwise dest is left as it
// was (and not created). Nothing is written outside dest and no link is created or followed:
// dest itself must be no link, link entries are passed over, as are names that flatten to
// nothing, "." or "..". Of entries with the same flat name the later one wins.

#include <cstdint>
#include <string>

namespace tv::pass {

// What an archive may unpack to: at most maxOutput bytes in all, and no more than maxRatio
// bytes per archive byte beyond the first freeOutput bytes. File copies and highly
// compressed data cost next to nothing in the archive; these bound the disk and time they take.
struct ExtractLimits
{
    std::uint64_t maxOutput = std::uint64_t{4} << 30;
    std::uint64_t maxRatio = 100;
    std::uint64_t freeOutput = std::uint64_t{4} << 20;
};

struct ExtractResult
{
    bool ok = false;
    std::string message; // one line, when !ok
    int files = 0;       // files moved into dest
};

ExtractResult extractFlat(const std::string &archive, const std::string &dest,
                          const std::string &password, const ExtractLimits &limits = {});

// The name "e" gives a stored path: its last component; empty when that is unsafe to use.
std::string flatName(const std::string &storedPath);

// Why a flat name cannot be a file name here (too long, not UTF-8); empty when it can.
std::string nameProblem(const std::string &name);

} // namespace tv::pass
