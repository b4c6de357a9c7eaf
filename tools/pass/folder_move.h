#pragma once

// Moving staged files into the destination folder as one step. dest is opened without
// following a link (and created when missing); every name is checked before anything moves;
// when a move still fails, the moves before it are undone, the files they replaced put back,
// and a folder created for the move removed again, so dest is as it was.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tv::pass {

struct StagedFile
{
    std::string name; // final name in dest
    std::string part; // its name in the staging folder
};

// Whether dest can receive files: it does not exist yet or is a folder, not a link; otherwise
// why not.
Result<void> checkDest(const std::filesystem::path &dest);

// Moves files from the folder open as stagingFd into dest, replacing files of the same name
// there (and links, which are not followed). Replaced files go back into the staging folder.
// A failure says why nothing was moved.
Result<void> moveInto(int stagingFd, const std::filesystem::path &dest,
                      const std::vector<StagedFile> &files);

} // namespace tv::pass
