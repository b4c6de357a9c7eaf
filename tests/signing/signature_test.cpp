// Ed25519 signatures, program files' signature files (over name, version and bytes), and the
// keygen and sign commands of toviread-pack.
#include "signing/program_signature.h"
#include "signing/signature.h"

#include "tests/support/support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace sig = tv::signature;

namespace {

// RFC 8032, section 7.1, test 2: a one-byte message.
const QString kRfcPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
// The private key is 64 hex digits, the form sig::sign takes, alongside kRfcPublic in the same
// form.
const QString kRfcPrivate = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const QByteArray kRfcMessage = QByteArray::fromHex("72");
// The expected 64-byte signature of kRfcMessage under this key.
const QByteArray kRfcSignature = QByteArray::fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

// Signing is deterministic here, so the signature must equal the vector byte for byte, and verify
// must accept it.
TEST(Signature, MatchesTheRfcVector)
{
    EXPECT_EQ(sig::sign(kRfcMessage, kRfcPrivate), kRfcSignature);
    EXPECT_TRUE(sig::verify(kRfcMessage, kRfcSignature, kRfcPublic));
}

// Each case changes exactly one thing from the valid vector: the data, the signature, its length
// or the key. Every case must fail.
TEST(Signature, RejectsEverythingButTheSignedBytesUnderTheKey)
{
    const sig::KeyPair other = sig::generate();
    // A generated public key is 64 hex digits, the same form as kRfcPublic.
    ASSERT_EQ(other.publicHex.size(), 64);
    QByteArray flipped = kRfcSignature;
    // Flips the lowest bit of byte 10, leaving the length unchanged.
    flipped[10] = char(flipped[10] ^ 1);
    struct Case
    {
        const char *what;
        QByteArray data;
        QByteArray signature;
        QString key;
    } cases[] = {
        {"other data", "73", kRfcSignature, kRfcPublic},
        {"data with a byte more", kRfcMessage + 'x', kRfcSignature, kRfcPublic},
        {"flipped bit", kRfcMessage, flipped, kRfcPublic},
        {"short signature", kRfcMessage, kRfcSignature.left(63), kRfcPublic},
        {"long signature", kRfcMessage, kRfcSignature + '\0', kRfcPublic},
        {"no signature", kRfcMessage, {}, kRfcPublic},
        {"other key", kRfcMessage, kRfcSignature, other.publicHex},
        {"no key", kRfcMessage, kRfcSignature, {}},
        {"key not hex", kRfcMessage, kRfcSignature, QString(64, 'g')},
        {"short key", kRfcMessage, kRfcSignature, kRfcPublic.left(62)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(sig::verify(c.data, c.signature, c.key)) << c.what;
}

// Writes bytes to path; whether all were written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opens and every byte is written. For empty bytes this is true as
    // soon as the file is created, because 0 equals 0.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs toviread-pack with args and the environment env.
struct PackRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Unlike parentPin in the PIN test, the exit code is taken as reported, whatever the exit status.
// A 30 s timeout gives the default PackRun with -1.
PackRun runPack(const QStringList &args,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess pack;
    pack.setProcessEnvironment(env);
    pack.start(tv::test::binDir() + "/toviread-pack", args);
    if (!pack.waitForFinished(30000))
        return {};
    return {pack.exitCode(), pack.readAllStandardOutput(), pack.readAllStandardError()};
}

TEST(Signature, PackToolSignsWhatTheKeyVerifies)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("toviread.dll");
    ASSERT_TRUE(writeFile(file, QByteArray(100000, 'p')));

    const PackRun keygen = runPack({"keygen"});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err.constData();
    QString privateHex;
    QString publicHex;
    // keygen prints "private HEX" and "public HEX" lines. mid(8) and mid(7) skip those prefixes.
    for (const QString &line : QString::fromLatin1(keygen.out).split('\n')) {
        if (line.startsWith("private "))
            privateHex = line.mid(8);
        else if (line.startsWith("public "))
            publicHex = line.mid(7);
    }
    ASSERT_EQ(privateHex.size(), 64);
    ASSERT_EQ(publicHex.size(), 64);

    // The key from the option, then from the environment; the name is the file's own unless
    // given, the version 1 unless given, and the signature holds only under the name it was
    // made for.
    const struct
    {
        bool fromEnvironment;
        QString name; // the NAME argument, or none
        QString version; // the --version argument, or none
        QString signedAs;
        QString other;
        // The version the .sig header must name: 1 when --version is not given. 2147483647 is the
        // largest int.
        int signedVersion;
    } cases[] = {
        {false, {}, {}, "toviread.dll", "pass.dll", 1},
        {true, {}, {}, "toviread.dll", "pass.dll", 1},
        {false, "pass.dll", {}, "pass.dll", "toviread.dll", 1},
        {true, "pass.dll", "7", "pass.dll", "toviread.dll", 7},
        {false, {}, "2147483647", "toviread.dll", "pass.dll", 2147483647},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.signedAs + ' ' + c.version).toStdString());
        // Removes the previous case's signature, so each case checks only the file its own run
        // wrote.
        QFile::remove(file + ".sig");
        QStringList args{"sign", file};
        if (!c.name.isEmpty())
            args << c.name;
        if (!c.version.isEmpty())
            args << "--version" << c.version;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The key comes either from TOVIREAD_SIGNING_KEY or from --key, never both in one case.
        if (c.fromEnvironment)
            env.insert("TOVIREAD_SIGNING_KEY", privateHex);
        else
            args << "--key" << privateHex;
        const PackRun sign = runPack(args, env);
        ASSERT_EQ(sign.exitCode, 0) << sign.err.constData();
        // For example, "version 7\n" is 10 bytes, so the .sig file must be those 10 bytes followed
        // by one signature.
        const QByteArray header = "version " + QByteArray::number(c.signedVersion) + '\n';
        EXPECT_EQ(tv::test::readFile(file + ".sig").size(), header.size() + sig::kSignatureBytes);
        EXPECT_TRUE(tv::test::readFile(file + ".sig").startsWith(header));
        // The version comes back only when name, file bytes, signature file and key all agree.
        // Under any other name the result is nullopt.
        EXPECT_EQ(sig::verifiedProgramVersion(c.signedAs, file, file + ".sig", publicHex),
                  c.signedVersion);
        EXPECT_EQ(sig::verifiedProgramVersion(c.other, file, file + ".sig", publicHex),
                  std::nullopt);
        // verifyFile checks the bytes alone, which fails because the signature also covers the
        // name and version.
        EXPECT_FALSE(sig::verifyFile(file, file + ".sig", publicHex)); // the bytes alone
        // kRfcPublic is a different key from the one generated, so nothing verifies under it.
        EXPECT_EQ(sig::verifiedProgramVersion(c.signedAs, file, file + ".sig", kRfcPublic),
                  std::nullopt);
    }
}

TEST(Signature, PackToolRefusesAVersionThatIsNotAPositiveWholeNumber)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("toviread.dll");
    ASSERT_TRUE(writeFile(file, "program"));
    const QString privateHex = sig::generate().privateHex;
    // The refused versions are zero, negative, not digits, a plus sign, a leading zero, a
    // fraction, empty, 2147483648 (one above the int range) and a missing value.
    const QStringList versions[] = {
        {"--version", "0"},  {"--version", "-1"},         {"--version", "abc"},
        {"--version", "+2"}, {"--version", "02"},         {"--version", "1.5"},
        {"--version", ""},   {"--version", "2147483648"}, {"--version"},
    };
    for (const QStringList &version : versions) {
        SCOPED_TRACE(version.join(' ').toStdString());
        const PackRun sign = runPack(QStringList{"sign", file, "--key", privateHex} + version);
        EXPECT_EQ(sign.exitCode, 1);
        EXPECT_EQ(sign.err.count('\n'), 1) << sign.err.constData();
        EXPECT_TRUE(sign.err.startsWith("toviread-pack: ")) << sign.err.constData();
        EXPECT_TRUE(sign.err.contains("--version")) << sign.err.constData();
        // A refused version must leave no signature file behind.
        EXPECT_FALSE(QFileInfo::exists(file + ".sig"));
    }
}

TEST(Signature, ProgramSignatureCoversNameVersionAndBytes)
{
    const sig::KeyPair keys = sig::generate();
    const QByteArray bytes(3000, 'e');
    // The file layout is "version N\n" followed by the signature.
    const QByteArray signatureFile = sig::signProgram("pass.dll", 3, bytes, keys.privateHex);
    ASSERT_TRUE(signatureFile.startsWith("version 3\n"));
    // "version 3\n" is 10 bytes, so the rest is the signature alone.
    const QByteArray signature = signatureFile.mid(10);
    ASSERT_EQ(signature.size(), sig::kSignatureBytes);
    // The message is "toviread/program-file", NUL, the name, NUL, the decimal version, NUL, then
    // the bytes. That gives 21 + 1 + 8 + 1 + 1 + 1 + 2 = 35 bytes here.
    EXPECT_EQ(sig::programMessage("pass.dll", 3, "ab"),
              QByteArray("toviread/program-file\0pass.dll\0"
                         "3\0ab",
                         35));
    EXPECT_TRUE(sig::verify(sig::programMessage("pass.dll", 3, bytes), signature, keys.publicHex));
    // The NULs keep the fields apart: moving a byte across a border does not verify.
    EXPECT_FALSE(sig::verify(sig::programMessage("pass.dlle", 3, bytes.mid(1)), signature,
                             keys.publicHex));
    EXPECT_FALSE(sig::verify(sig::programMessage("pass.dll", 31, bytes.mid(1)), signature,
                             keys.publicHex));
    EXPECT_FALSE(sig::verify(sig::programMessage("toviread.dll", 3, bytes), signature,
                             keys.publicHex));
    EXPECT_FALSE(sig::verify(sig::programMessage("pass.dll", 4, bytes), signature,
                             keys.publicHex));
    // The bare bytes, without the prefix, name and version, do not verify.
    EXPECT_FALSE(sig::verify(bytes, signature, keys.publicHex));
    // Nothing is signed for an empty name, a name holding a NUL or a version below 1.
    for (const auto &[name, version] : {std::pair<QString, int>{"", 1},
                                        {QString("pass.dll") + QChar(0), 1},
                                        {"pass.dll", 0},
                                        {"pass.dll", -1}}) {
        EXPECT_TRUE(sig::programMessage(name, version, bytes).isEmpty()) << version;
        EXPECT_TRUE(sig::signProgram(name, version, bytes, keys.privateHex).isEmpty()) << version;
    }
}

TEST(Signature, OnlyAWellFormedSignatureFileOfTheSignedVersionVerifies)
{
    const sig::KeyPair keys = sig::generate();
    const QByteArray bytes = "#!/bin/sh\nexit 0\n";
    const QByteArray good = sig::signProgram("toviread.dll", 3, bytes, keys.privateHex);
    ASSERT_FALSE(good.isEmpty());
    // The signature is the last kSignatureBytes of the file, after the version line.
    const QByteArray signature = good.right(sig::kSignatureBytes);
    // A signature over the bare name and bytes, as the older tool made them.
    const QByteArray oldFormat = sig::sign(QByteArray("toviread.dll\0", 13) + bytes,
                                           keys.privateHex);
    ASSERT_EQ(oldFormat.size(), sig::kSignatureBytes);
    // version is what verifiedProgramVersion must return: 3 for the good file only, and nullopt
    // for every case that is off by a single byte, line or format.
    struct Case
    {
        const char *what;
        QByteArray file;
        std::optional<int> version;
    } cases[] = {
        {"the signed version", good, 3},
        {"another version named", "version 4\n" + signature, {}},
        {"a lower version named", "version 2\n" + signature, {}},
        {"the signed version of other bytes",
         sig::signProgram("toviread.dll", 3, bytes + 'x', keys.privateHex), {}},
        {"old format", oldFormat, {}},
        {"old format with a version line", "version 1\n" + oldFormat, {}},
        {"signature alone", signature, {}},
        {"truncated in the signature", good.chopped(1), {}},
        {"truncated to the version line", "version 3\n", {}},
        {"empty", {}, {}},
        {"a byte more", good + '\n', {}},
        {"huge", good + QByteArray(1 << 20, 'x'), {}},
        {"version line without line feed", "version 3" + signature, {}},
        {"carriage return", "version 3\r\n" + signature, {}},
        {"leading zero", "version 03\n" + signature, {}},
        {"sign", "version +3\n" + signature, {}},
        {"two blanks", "version  3\n" + signature, {}},
        {"capital", "Version 3\n" + signature, {}},
        {"line before", "\nversion 3\n" + signature, {}},
    };
    // The program file is written once, and each case overwrites only its .sig file.
    QTemporaryDir dir;
    const QString program = dir.filePath("toviread.dll");
    ASSERT_TRUE(writeFile(program, bytes));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(program + ".sig", c.file));
        EXPECT_EQ(sig::verifiedProgramVersion("toviread.dll", program, program + ".sig",
                                              keys.publicHex),
                  c.version);
    }
    // Neither file missing is a version.
    ASSERT_TRUE(writeFile(program + ".sig", good));
    EXPECT_EQ(sig::verifiedProgramVersion("toviread.dll", program, dir.filePath("none.sig"),
                                          keys.publicHex),
              std::nullopt);
    // With the program file missing, even a good signature file gives no version.
    EXPECT_EQ(sig::verifiedProgramVersion("toviread.dll", dir.filePath("none"), program + ".sig",
                                          keys.publicHex),
              std::nullopt);
}

} // namespace
