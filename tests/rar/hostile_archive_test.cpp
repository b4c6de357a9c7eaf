// Crafted archives against the extractor's promises: all or nothing, nothing written through a
// link, memory, time and output bounded by what the archive really holds, and no data passed
// on unverified. The archives are made here, small; TOVIREAD_SAVE_CRAFTED keeps them for the
// fuzz corpus.
#include "tests/rar/child_run.h"
#include "tests/rar/lz_stream.h"
#include "tests/rar/rar5_builder.h"
#include "tests/rar/rar_testing.h"
#include "tests/support/support.h"

#include "tools/pass/flat_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tv::test {
namespace {

// The text's bytes, without any terminator.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The same seed always gives the same bytes.
std::vector<std::uint8_t> randomContent(std::size_t size, quint32 seed)
{
    const QByteArray bytes = randomBytes(qsizetype(size), seed);
    return {bytes.begin(), bytes.end()};
}

// An LZ stream of literals only.
std::vector<std::uint8_t> literalStream(const std::vector<std::uint8_t> &plain)
{
    // Every byte is written as a literal, so the stream holds no matches.
    LzStreamWriter lz;
    for (const std::uint8_t byte : plain)
        lz.literal(byte);
    return lz.finish();
}

TEST(PassAllOrNothing, NameThatCannotBeUsedLeavesDestAsItWas)
{
    struct Case
    {
        const char *what;
        const char *archive;
        std::string name;
    };
    // The first name is 301 characters long with a line break in it. The second holds the byte
    // 0xe9, which on its own is not valid UTF-8.
    const Case cases[] = {
        // The error quotes the name: its line break must not make stderr two lines.
        {"a name longer than a file name may be", "crafted-long-name.rar",
         std::string(150, 'n') + "\n" + std::string(150, 'n') + ".txt"},
        {"a name that is not UTF-8", "crafted-latin1-name.rar", "caf\xe9.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString archive = root.path() + "/" + c.archive;
        // A good file before the bad name and one after it.
        writeCrafted(archive, rar5Archive({{"a.txt", bytesOf("new a")},
                                           {c.name, bytesOf("bad")},
                                           {"z.txt", bytesOf("new z")}}));
        const QString kept = root.path() + "/kept";
        QDir().mkpath(kept);
        writeBytes(kept + "/a.txt", "old a");
        // A snapshot of the whole root, taken after the archive and the kept folder exist, so that
        // any new or changed path shows up.
        const QStringList before = treeOf(root.path());

        // A fresh destination with a trailing slash must not be created. The error must take
        // exactly one line of stderr.
        const PassRun fresh = runPass(archive, root.path() + "/out/", "");
        EXPECT_EQ(fresh.exitCode, 1) << qPrintable(fresh.stderrText);
        EXPECT_EQ(fresh.stderrText.count('\n'), 1) << qPrintable(fresh.stderrText);
        // An existing destination must keep its old a.txt, even though a.txt comes before the bad
        // name in the archive.
        const PassRun existing = runPass(archive, kept, "");
        EXPECT_EQ(existing.exitCode, 1) << qPrintable(existing.stderrText);
        EXPECT_EQ(treeOf(root.path()), before) << "dest was changed or created";
        EXPECT_EQ(fileBytes(kept + "/a.txt"), "old a");
    }
}

// Marks a file immutable (rename and unlink then fail even for root) for as long as it lives.
class ImmutableFile
{
public:
    // The comma operator adds the flag before the set call. m_set is true only when the open and
    // both ioctls succeed.
    explicit ImmutableFile(const QString &path) : m_fd(::open(QFile::encodeName(path), O_RDONLY))
    {
        int flags = 0;
        m_set = m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0
                && (flags |= FS_IMMUTABLE_FL, ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~ImmutableFile()
    {
        int flags = 0;
        // The flag is cleared before closing, so QTemporaryDir can later remove the file.
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would clear the flag and close the descriptor twice.
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;

    bool isSet() const { return m_set; }

private:
    int m_fd;
    bool m_set = false;
};

TEST(PassAllOrNothing, MoveThatFailsPartWayIsUndone)
{
    QTemporaryDir root;
    const QString archive = root.path() + "/crafted-three-files.rar";
    writeCrafted(archive, rar5Archive({{"a.txt", bytesOf("new a")},
                                       {"b.txt", bytesOf("new b")},
                                       {"c.txt", bytesOf("new c")}}));
    const QString dest = root.path() + "/out";
    QDir().mkpath(dest);
    writeBytes(dest + "/a.txt", "old a");
    writeBytes(dest + "/b.txt", "old b");
    // a.txt is replaced first; b.txt cannot be replaced.
    const ImmutableFile locked(dest + "/b.txt");
    // Without the flag there is no way to make the move fail, so the test is skipped.
    if (!locked.isSet())
        GTEST_SKIP() << "cannot make a file immutable here (needs root on ext4, xfs or btrfs)";
    // A snapshot of the facts of every file, so that an undone move can be told apart from a
    // rewrite.
    const QMap<QString, FileFacts> before = folderFacts(dest);
    const PassRun run = runPass(archive, dest, "");
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.stderrText);
    // Equal facts mean a.txt was put back after it had been replaced.
    EXPECT_EQ(folderFacts(dest), before);
    EXPECT_EQ(fileBytes(dest + "/a.txt"), "old a");
}

TEST(PassAllOrNothing, DestThatIsASymbolicLinkIsRefused)
{
    QTemporaryDir root;
    const QString archive = root.path() + "/crafted-one-file.rar";
    writeCrafted(archive, rar5Archive({{"a.txt", bytesOf("content")}}));
    const QString target = root.path() + "/target";
    QDir().mkpath(target);
    writeBytes(target + "/keep.txt", "keep");
    const struct
    {
        const char *what;
        QString linkTo;
    } cases[] = {
        {"a link to a folder", target},
        {"a link to nothing yet", root.path() + "/nowhere"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString dest = root.path() + "/out";
        // Removes the link from the previous case before making the new one.
        QFile::remove(dest);
        ASSERT_TRUE(QFile::link(c.linkTo, dest));
        // A trailing slash must not let the link be followed.
        const PassRun run = runPass(archive, dest + "/", "");
        EXPECT_EQ(run.exitCode, 1) << qPrintable(run.stderrText);
        // The link stays a link, its target folder keeps only keep.txt, and a link pointing at
        // nothing yet does not get its target created.
        EXPECT_TRUE(QFileInfo(dest).isSymLink());
        EXPECT_EQ(treeOf(target), QStringList{"keep.txt"});
        EXPECT_FALSE(QFileInfo::exists(root.path() + "/nowhere"));
    }
}

TEST(PassLimits, StatedWindowCostsOnlyTheMemoryTheDataUses)
{
    // A few bytes compressed with a stated dictionary of 1 GB, in the two cases where the
    // file's size does not bound the window: size unknown, and a solid stream. RAR 5 writers
    // go no further than 1 GB: 2 GB is refused.
    const std::vector<std::uint8_t> plain = bytesOf("a small file in a huge window");
    auto compressed = [&](std::uint64_t dictionaryBits, bool unknownSize, bool solid) {
        Rar5File file("small.txt", plain);
        file.stream = literalStream(plain);
        // The stated window is 128 KB shifted left by the bits: 13 gives 128 KB × 8192 = 1 GB, and
        // 14 gives 2 GB.
        file.compression = rar5Compression(1, dictionaryBits, solid); // 128 KB << bits
        file.unknownSize = unknownSize;
        return file;
    };
    struct Case
    {
        const char *what;
        const char *archive;
        Rar5File file;
        bool solid;
        bool ok;
    };
    const Case cases[] = {
        {"1 GB, size unknown", "crafted-window-unknown-size.rar", compressed(13, true, false),
         false, true},
        {"1 GB, solid", "crafted-window-solid.rar", compressed(13, false, true), true, true},
        {"2 GB", "crafted-window-2gb.rar", compressed(14, true, false), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString archive = root.path() + "/" + c.archive;
        writeCrafted(archive, rar5Archive({c.file}, c.solid));
        // Runs the program through runChild rather than runPass, so that its peak memory is
        // measured.
        const ChildRun run = runChild({(binDir() + "/toviread-pass").toStdString(), "e", "-O+",
                                       "-hp", archive.toStdString(),
                                       (root.path() + "/out/").toStdString()});
        EXPECT_EQ(run.exitCode, c.ok ? 0 : 1);
        // The program itself takes a few tens of MB; the stated window alone would be 1 GB.
        EXPECT_LT(run.peakKb, 400 * 1024);
        // A refused run leaves no file, so fileBytes gives an empty array.
        EXPECT_EQ(fileBytes(root.path() + "/out/small.txt"), c.ok ? toBytes(plain) : QByteArray());
    }
}

TEST(PassVerification, EntryWithDataNeedsAChecksumOrAPasswordCheck)
{
    const std::vector<std::uint8_t> plain = bytesOf("nothing can check this");
    auto unchecked = [](std::vector<std::uint8_t> content,
                        std::optional<Rar5File::Encryption> encryption = std::nullopt) {
        Rar5File file("a.txt", std::move(content));
        // No CRC is stored, so only a password check can verify the data.
        file.crc = false;
        file.encryption = std::move(encryption);
        return file;
    };
    // The two settings differ only in their last field, which says whether a check value is
    // stored.
    const Rar5File::Encryption noCheck{"right", 0, 1, false};
    const Rar5File::Encryption withCheck{"right", 0, 1, true};
    struct Case
    {
        const char *what;
        const char *archive;
        Rar5File file;
        const char *password;
        bool ok;
    };
    // An encrypted entry without a check value cannot show that a wrong password is wrong, so it
    // is refused. An empty entry has no data to verify, so it passes.
    const Case cases[] = {
        {"stored, no checksum", "crafted-no-checksum.rar",
         unchecked(plain), "", false},
        {"encrypted, no checksum, no check value, wrong password",
         "crafted-no-checksum-encrypted.rar",
         unchecked(plain, noCheck),
         "wrong", false},
        {"encrypted, no checksum, the check value tells the password",
         "crafted-no-checksum-check-value.rar",
         unchecked(plain, withCheck),
         "right", true},
        {"empty, no checksum: nothing to verify", "crafted-empty-no-checksum.rar",
         unchecked({}), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString archive = root.path() + "/" + c.archive;
        writeCrafted(archive, rar5Archive({c.file}));
        const PassRun run = runPass(archive, root.path() + "/out", c.password);
        EXPECT_EQ(run.exitCode, c.ok ? 0 : 1) << qPrintable(run.stderrText);
        // The destination exists only after a run that succeeds.
        EXPECT_EQ(QFileInfo::exists(root.path() + "/out"), c.ok);
        if (c.ok) {
            EXPECT_EQ(fileBytes(root.path() + "/out/a.txt"), toBytes(c.file.plain));
        }
    }
}

TEST(PassLimits, KeyDerivationsPerArchiveAreBudgeted)
{
    auto entry = [](const char *name, std::uint8_t salt, int log2, bool derive = true) {
        Rar5File file(name, bytesOf(name));
        file.encryption = Rar5File::Encryption{"pw", log2, salt, true, derive};
        return file;
    };
    QTemporaryDir root;
    // Entries share their salts: each distinct one is derived once.
    const QString shared = root.path() + "/crafted-shared-salts.rar";
    // Five entries share two salts, 1 and 2, so only two derivations are made.
    writeCrafted(shared, rar5Archive({entry("1", 1, 15), entry("2", 1, 15), entry("3", 2, 15),
                                      entry("4", 1, 15), entry("5", 2, 15)}));
    const Result<int> good
        = pass::extractFlat(shared.toStdString(), (root.path() + "/good").toStdString(), "pw");
    ASSERT_TRUE(good) << good.error();
    // All five entries are extracted.
    EXPECT_EQ(*good, 5);

    // A second salt at the largest count would cost seconds more: refused before deriving.
    const QString fresh = root.path() + "/crafted-fresh-salts.rar";
    // The second entry's new salt, at count 24, would exceed the budget. The error must come
    // before anything is derived or written.
    writeCrafted(fresh, rar5Archive({entry("1", 1, 15), entry("2", 2, 24, false)}));
    const Result<int> refused
        = pass::extractFlat(fresh.toStdString(), (root.path() + "/out").toStdString(), "pw");
    ASSERT_FALSE(refused);
    // The error names the budget that was exceeded.
    EXPECT_NE(refused.error().find("key derivations"), std::string::npos) << refused.error();
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out"));
}

TEST(PassLimits, OutputIsBoundedByTheArchiveSize)
{
    // File copies cost a header each, whatever the size of the file they copy.
    const std::vector<std::uint8_t> source = randomContent(64 * 1024, 7);
    // Each copy refers to source.bin, so the 64 KB of random data is stored once and every copy
    // adds only a header.
    auto copies = [&](int count) {
        std::vector<Rar5File> files = {{"source.bin", source}};
        for (int i = 0; i < count; ++i) {
            Rar5File copy("copy" + std::to_string(i) + ".bin", source);
            copy.copyOf = "source.bin";
            files.push_back(copy);
        }
        return rar5Archive(files);
    };
    QTemporaryDir root;
    const QString few = root.path() + "/crafted-few-copies.rar";
    writeCrafted(few, copies(3));
    const PassRun good = runPass(few, root.path() + "/good", "");
    EXPECT_EQ(good.exitCode, 0) << qPrintable(good.stderrText);
    EXPECT_EQ(fileBytes(root.path() + "/good/copy2.bin"), toBytes(source));

    const QString many = root.path() + "/crafted-many-copies.rar";
    // 400 copies of 64 KB come to about 25.6 MB of output, far more than the archive's size
    // allows.
    writeCrafted(many, copies(400)); // 25 MB from about 85 KB
    const PassRun refused = runPass(many, root.path() + "/out", "");
    EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.stderrText);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out"));

    // The overall cap, whatever the ratio.
    pass::ExtractLimits limits;
    // The few-copies archive would produce 4 × 64 KB = 256 KB, which is over this 100 KB cap, so
    // the extraction is refused.
    limits.maxOutput = 100 * 1024;
    const Result<int> capped = pass::extractFlat(
        few.toStdString(), (root.path() + "/capped").toStdString(), "", limits);
    EXPECT_FALSE(capped);
    // A refused extraction leaves no destination behind.
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/capped"));
}

} // namespace
} // namespace tv::test
