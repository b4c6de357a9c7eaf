#pragma once

// Extracts every file of an archive into one folder without stored folders (what "e" does),
// overwriting files of the same name. All or nothing: the files are unpacked and verified in a
// staging folder beside dest and moved in only when the whole archive was read without fault;
// otherwise dest is left as it was (and not created). Nothing is written outside dest and no
// link is created: link entries are passed over, as are names that flatten to nothing, "." or
// "..". Of entries with the same flat name the later one wins.

#include <string>

namespace tv::pass {

struct ExtractResult
{
    bool ok = false;
    std::string message; // one line, when !ok
    int files = 0;       // files moved into dest
};

ExtractResult extractFlat(const std::string &archive, const std::string &dest,
                          const std::string &password);

// The name "e" gives a stored path: its last component; empty when that is unsafe to use.
std::string flatName(const std::string &storedPath);

} // namespace tv::pass
