/*
 * Extracts an archive flat into dest and makes it all or nothing. The entries are opened through
 * the archive reader and written under serial names into a hidden staging folder beside dest.
 * OutputBudget caps the bytes they may unpack to, and FileSink charges every chunk to it before
 * writing. Only after the reader has finished without error and every name passed checkName are
 * the surviving files handed to moveInto. StagingFolder's destructor then deletes whatever is left
 * in the staging folder, whichever way extractFlat returns.
 */
#include "tools/pass/flat_extract.h"

#include "platform/private_mode.h"
#include "rar/file_output.h"
#include "rar/open_archive.h"
#include "rar/text.h"
#include "tools/pass/descriptor.h"
#include "tools/pass/folder_move.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace tv::pass {

namespace fs = std::filesystem;

namespace {

// A fresh private folder beside dest, open for the files it receives, and removed with
// everything in it when it goes.
class StagingFolder
{
public:
    // mkdtemp replaces the trailing XXXXXX in place. For dest "/x/pages" this makes a folder such
    // as "/x/.pages.pass-ab12Cd", on the same parent as dest, so moveInto's renames stay within
    // one file system.
    explicit StagingFolder(const fs::path &dest)
    {
        std::string pattern =
            (dest.parent_path() / ("." + dest.filename().string() + ".pass-XXXXXX")).string();
        // On failure m_path stays empty and m_fd invalid, so valid() is false and the destructor
        // removes nothing.
        if (!::mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        // O_NOFOLLOW refuses a link swapped in since mkdtemp, and the descriptor lets files be
        // created relative to it with openat.
        m_fd.reset(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    ~StagingFolder()
    {
        // The descriptor is closed before the folder and everything still in it, including files
        // replaced during the move, are removed; errors are ignored.
        m_fd.reset();
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool valid() const { return m_fd.valid(); }
    const fs::path &path() const { return m_path; }
    int fd() const { return m_fd.get(); }

private:
    fs::path m_path;
    Descriptor m_fd;
};

// Bytes the archive may still unpack to.
class OutputBudget
{
public:
    OutputBudget(const ExtractLimits &limits, std::uint64_t archiveSize)
    {
        // A ratio of 0 is raised to 1, which keeps the division below from being by zero.
        const std::uint64_t ratio = std::max<std::uint64_t>(limits.maxRatio, 1);
        // The overflow guard makes byRatio UINT64_MAX, so that maxOutput alone applies. With the
        // defaults, a 1 MiB archive gives 4 MiB + 100 MiB = 104 MiB, well under the 4 GiB cap.
        const std::uint64_t byRatio = archiveSize > (UINT64_MAX - limits.freeOutput) / ratio
                                          ? UINT64_MAX
                                          : limits.freeOutput + archiveSize * ratio;
        m_limit = m_left = std::min(limits.maxOutput, byRatio);
    }

    bool take(std::size_t size)
    {
        // A chunk that does not fit is refused whole and m_left is untouched, so it never wraps;
        // the flag lets extractFlat tell a budget stop from a read error.
        if (size > m_left) {
            m_exceeded = true;
            return false;
        }
        m_left -= size;
        return true;
    }
    bool exceeded() const { return m_exceeded; }
    std::uint64_t limit() const { return m_limit; }

private:
    std::uint64_t m_left = 0;
    std::uint64_t m_limit = 0;
    bool m_exceeded = false;
};

// Writes an entry to a new file in the staging folder, within the budget.
class FileSink final : public rar::Sink
{
public:
    // O_EXCL with O_NOFOLLOW means only a new file is created, never an existing one or a link's
    // target, and openat keeps it inside the staging folder.
    FileSink(int folder, const std::string &name, OutputBudget &budget)
        : m_file(::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPrivateFileMode)),
          m_budget(budget)
    {
    }

    bool valid() const { return m_file.isOpen(); }
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        // The budget is charged before the bytes are written, so a refused chunk leaves nothing on
        // disk and the false return stops the reader's extract.
        return m_budget.take(size) && m_file.write(data, size);
    }
    bool close() { return m_file.close(); }

private:
    rar::FileOutput m_file;
    OutputBudget &m_budget;
};

} // namespace

std::string flatName(const std::string &storedPath)
{
    // Both separators count: archives made on Windows may carry "\" in names.
    const std::size_t cut = storedPath.find_last_of("/\\");
    // "a/b\\c.jpg" gives "c.jpg". A name ending in a separator, such as "dir/", gives "" and the
    // entry is skipped.
    std::string name = cut == std::string::npos ? storedPath : storedPath.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return name;
}

Result<void> checkName(const std::string &name)
{
    // NAME_MAX counts bytes, so a name of fewer characters can still fail when its UTF-8 takes
    // several bytes each.
    if (name.size() > NAME_MAX)
        return failure("the name is longer than " + std::to_string(NAME_MAX) + " bytes");
    if (!rar::isValidUtf8(name))
        return failure("the name is not UTF-8");
    return {};
}

Result<int> extractFlat(const std::string &archive, const std::string &dest,
                        const std::string &password, const ExtractLimits &limits)
{
    rar::Error error = rar::Error::None;
    std::string errorText;
    const std::unique_ptr<rar::ArchiveReader> reader =
        rar::openArchive(archive, password, error, errorText);
    if (!reader)
        return failure(errorText);

    const fs::path destPath = fs::absolute(fs::path(dest)).lexically_normal();
    if (Result<void> checked = checkDest(destPath); !checked)
        return failure(checked.error());
    std::error_code ec;
    // The error is ignored here: when the parent cannot be made, the staging folder below fails
    // and reports it.
    fs::create_directories(destPath.parent_path(), ec);
    const StagingFolder staging(destPath);
    if (!staging.valid())
        return failure("cannot create a folder beside " + destPath.string() + ": "
                       + std::strerror(errno));

    OutputBudget budget(limits, fs::file_size(archive, ec));
    // Flat name -> staged file. Staged files have names of our own, so that no stored name
    // can collide with one being written.
    std::map<std::string, std::string> staged;
    int serial = 0;
    rar::EntryInfo info;
    while (reader->next(info)) {
        const std::string name = flatName(info.name);
        if (info.isDirectory || info.isLink || name.empty()) {
            if (!reader->skip())
                break;
            continue;
        }
        // One unusable name fails the whole extraction rather than dropping that file.
        if (Result<void> checked = checkName(name); !checked)
            return failure("cannot use the name of " + info.name + ": " + checked.error());
        const std::string part = std::to_string(serial++);
        FileSink sink(staging.fd(), part, budget);
        if (!sink.valid())
            return failure("cannot create " + (staging.path() / part).string() + ": "
                            + std::strerror(errno));
        const bool extracted = reader->extract(sink);
        // Checked before extracted: a budget stop also makes extract return false, and this gives
        // it its own message.
        if (budget.exceeded())
            return failure("the archive unpacks to more than " + std::to_string(budget.limit())
                           + " bytes, too much for its size");
        // Leaving the loop sends a read failure to the reader->error() check below.
        if (!extracted)
            break;
        if (!sink.close())
            return failure("cannot write " + (staging.path() / part).string());
        // A later entry of the same name wins: the earlier one need not wait on disk.
        if (const auto earlier = staged.find(name); earlier != staged.end())
            ::unlinkat(staging.fd(), earlier->second.c_str(), 0);
        staged[name] = part;
    }
    if (reader->error() != rar::Error::None)
        return failure(reader->errorText());

    std::vector<StagedFile> files;
    files.reserve(staged.size());
    // The map yields the files in name order, one per distinct flat name, so the returned count
    // can be smaller than the number of entries.
    for (const auto &[name, part] : staged)
        files.push_back(StagedFile{name, part});
    if (Result<void> moved = moveInto(staging.fd(), destPath, files); !moved)
        return failure(moved.error());
    return static_cast<int>(files.size());
}

} // namespace tv::pass
