#pragma once

// Extracts every file of an archive into one folder without stored folders (what "e" does),
// overwriting files of the same name. All or nothing: the files are unpacked and verified in a
// staging folder beside dest and moved in only when the whole archive was read without fault
// and every name can be used; a move that still fails is undone. Otherwise dest is left as it
// was (and not created). Nothing is written outside dest and no link is created or followed:
// dest itself must be no link, link entries are passed over, as are names that flatten to
// nothing, "." or "..". Of entries with the same flat name the later one wins.

#include "base/result.h"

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

// The number of files moved into dest, or one line saying why nothing was.
Result<int> extractFlat(const std::string &archive, const std::string &dest,
                        const std::string &password, const ExtractLimits &limits = {});

// The name "e" gives a stored path: its last component; empty when that is unsafe to use.
std::string flatName(const std::string &storedPath);

// Whether a flat name can be a file name here; otherwise why not (too long, not UTF-8).
Result<void> checkName(const std::string &name);

} // namespace tv::pass
