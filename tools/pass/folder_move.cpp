#include "tools/pass/folder_move.h"

#include "platform/private_mode.h"
#include "tools/pass/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tv::pass {

namespace fs = std::filesystem;

namespace {

// what, and the system's reason (errno).
Failure systemError(const std::string &what)
{
    return failure(what + ": " + std::strerror(errno));
}

// Where a replaced file waits in the staging folder until the move is complete.
std::string backupName(const StagedFile &file)
{
    return file.part + "~";
}

// One file moved into dest: undone by moving it back and putting what it replaced again.
struct Move
{
    const StagedFile *file;
    bool replaced;
};

void undo(int stagingFd, int destFd, const std::vector<Move> &moves)
{
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        ::renameat(destFd, move->file->name.c_str(), stagingFd, move->file->part.c_str());
        if (move->replaced)
            ::renameat(stagingFd, backupName(*move->file).c_str(), destFd,
                       move->file->name.c_str());
    }
}

// Moves one file into dest, putting aside what has its name there; false (errno set) when that
// fails, with nothing changed.
bool moveOne(int stagingFd, int destFd, const StagedFile &file, bool &replaced)
{
    struct stat existing{};
    replaced = ::fstatat(destFd, file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replaced
        && ::renameat(destFd, file.name.c_str(), stagingFd, backupName(file).c_str()) != 0)
        return false;
    if (::renameat(stagingFd, file.part.c_str(), destFd, file.name.c_str()) == 0)
        return true;
    const int error = errno;
    if (replaced)
        ::renameat(stagingFd, backupName(file).c_str(), destFd, file.name.c_str());
    errno = error;
    return false;
}

} // namespace

Result<void> checkDest(const fs::path &dest)
{
    struct stat status{};
    if (::lstat(dest.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return {};
        return systemError("cannot look at " + dest.string());
    }
    if (S_ISLNK(status.st_mode))
        return failure(dest.string() + " is a symbolic link");
    if (!S_ISDIR(status.st_mode))
        return failure(dest.string() + " is no folder");
    return {};
}

Result<void> moveInto(int stagingFd, const fs::path &dest, const std::vector<StagedFile> &files)
{
    if (Result<void> checked = checkDest(dest); !checked)
        return checked;
    bool created = false;
    if (::mkdir(dest.c_str(), kPrivateFolderMode) == 0)
        created = true;
    else if (errno != EEXIST)
        return systemError("cannot create " + dest.string());
    // A link put in place of dest since the check is not followed either.
    const Descriptor destFd(
        ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto discard = [&](Failure why) {
        if (created)
            ::rmdir(dest.c_str());
        return why;
    };
    if (!destFd.valid())
        return discard(errno == ELOOP || errno == ENOTDIR
                           ? failure(dest.string() + " is a symbolic link or no folder")
                           : systemError("cannot open " + dest.string()));

    // A folder in dest would be moved aside and lost with the staging folder: refuse it first.
    for (const StagedFile &file : files) {
        struct stat existing{};
        if (::fstatat(destFd.get(), file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(existing.st_mode))
            return discard(failure("a folder in " + dest.string() + " has the name of the file "
                                   + file.name));
    }

    std::vector<Move> moves;
    moves.reserve(files.size());
    for (const StagedFile &file : files) {
        bool replaced = false;
        if (!moveOne(stagingFd, destFd.get(), file, replaced)) {
            Failure why = systemError("cannot move " + file.name + " into " + dest.string());
            undo(stagingFd, destFd.get(), moves);
            return discard(std::move(why));
        }
        moves.push_back(Move{&file, replaced});
    }
    return {};
}

} // namespace tv::pass
