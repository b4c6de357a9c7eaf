#include "tools/pass/flat_extract.h"

#include "platform/rar/archive.h"
#include "platform/rar/file_output.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace tv::pass {

namespace fs = std::filesystem;

namespace {

// A fresh private folder beside dest, removed with everything in it when it goes.
class StagingFolder
{
public:
    explicit StagingFolder(const fs::path &dest)
    {
        std::string pattern =
            (dest.parent_path() / ("." + dest.filename().string() + ".pass-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~StagingFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool valid() const { return !m_path.empty(); }
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

// Writes an entry to a new file.
class FileSink final : public rar::Sink
{
public:
    explicit FileSink(const fs::path &path) : m_file(rar::FileOutput::createNew(path.c_str())) {}

    bool valid() const { return m_file.isOpen(); }
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        return m_file.write(data, size);
    }
    bool close() { return m_file.close(); }

private:
    rar::FileOutput m_file;
};

ExtractResult failed(std::string message)
{
    return ExtractResult{false, std::move(message), 0};
}

} // namespace

std::string flatName(const std::string &storedPath)
{
    // Both separators count: archives made on Windows may carry "\" in names.
    const std::size_t cut = storedPath.find_last_of("/\\");
    std::string name = cut == std::string::npos ? storedPath : storedPath.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return name;
}

ExtractResult extractFlat(const std::string &archive, const std::string &dest,
                          const std::string &password)
{
    rar::Error error = rar::Error::None;
    std::string errorText;
    const std::unique_ptr<rar::ArchiveReader> reader =
        rar::openArchive(archive, password, error, errorText);
    if (!reader)
        return failed(errorText);

    const fs::path destPath = fs::absolute(fs::path(dest)).lexically_normal();
    std::error_code ec;
    fs::create_directories(destPath.parent_path(), ec);
    const StagingFolder staging(destPath);
    if (!staging.valid())
        return failed("cannot create a folder beside " + destPath.string() + ": "
                      + std::strerror(errno));

    // Flat name -> staged file. Staged files have names of our own, so that no stored name
    // can collide with one being written.
    std::map<std::string, fs::path> staged;
    int serial = 0;
    rar::EntryInfo info;
    while (reader->next(info)) {
        const std::string name = flatName(info.name);
        if (info.isDirectory || info.isLink || name.empty()) {
            if (!reader->skip())
                break;
            continue;
        }
        const fs::path part = staging.path() / std::to_string(serial++);
        FileSink sink(part);
        if (!sink.valid())
            return failed("cannot create " + part.string() + ": " + std::strerror(errno));
        if (!reader->extract(sink))
            break;
        if (!sink.close())
            return failed("cannot write " + part.string());
        staged[name] = part;
    }
    if (reader->error() != rar::Error::None)
        return failed(reader->errorText());

    if (!fs::is_directory(destPath) && !fs::create_directory(destPath, ec))
        return failed("cannot create " + destPath.string() + ": " + ec.message());
    ExtractResult result{true, {}, 0};
    for (const auto &[name, part] : staged) {
        // rename replaces whatever has the name in dest (also a link) without following it.
        if (::rename(part.c_str(), (destPath / name).c_str()) != 0)
            return failed("cannot move " + name + " into " + destPath.string() + ": "
                          + std::strerror(errno));
        ++result.files;
    }
    return result;
}

} // namespace tv::pass
