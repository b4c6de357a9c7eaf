// Ed25519 signatures of program files (over name and bytes), and the keygen and sign commands
// of toviread-pack.
#include "platform/program_signature.h"
#include "platform/signature.h"

#include "tests/support/support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sig = tv::signature;

namespace {

// RFC 8032, section 7.1, test 2: a one-byte message.
const QString kRfcPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
// The private key is given as 64 hex characters, the 32-byte seed form. The message is the single
// byte 0x72.
const QString kRfcPrivate = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const QByteArray kRfcMessage = QByteArray::fromHex("72");
const QByteArray kRfcSignature = QByteArray::fromHex(
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");

TEST(Signature, MatchesTheRfcVector)
{
    // Ed25519 signing is deterministic, so the exact 64-byte signature of the vector must come
    // out.
    EXPECT_EQ(sig::sign(kRfcMessage, kRfcPrivate), kRfcSignature);
    EXPECT_TRUE(sig::verify(kRfcMessage, kRfcSignature, kRfcPublic));
}

TEST(Signature, RejectsEverythingButTheSignedBytesUnderTheKey)
{
    // A freshly generated pair gives a valid key that did not sign the vector; its 64 hex
    // characters are 32 bytes.
    const sig::KeyPair other = sig::generate();
    ASSERT_EQ(other.publicHex.size(), 64);
    QByteArray flipped = kRfcSignature;
    // Flips the lowest bit of byte 10 of the signature.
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
    // Each case changes one of data, signature or key. The 63-byte and 65-byte signatures show
    // that the length must be exactly 64.
    for (const Case &c : cases)
        EXPECT_FALSE(sig::verify(c.data, c.signature, c.key)) << c.what;
}

TEST(Signature, PackToolSignsWhatTheKeyVerifies)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("toviread.dll");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(100000, 'p'));
    out.close();

    QProcess keygen;
    // The pack tool runs from the build directory, and each run is bounded to 30 seconds.
    keygen.start(tv::test::binDir() + "/toviread-pack", {"keygen"});
    ASSERT_TRUE(keygen.waitForFinished(30000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().constData();
    QString privateHex;
    QString publicHex;
    // keygen prints the lines "private <hex>" and "public <hex>"; mid(8) and mid(7) drop the label
    // and its space.
    for (const QString &line : QString::fromLatin1(keygen.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("private "))
            privateHex = line.mid(8);
        else if (line.startsWith("public "))
            publicHex = line.mid(7);
    }
    ASSERT_EQ(privateHex.size(), 64);
    ASSERT_EQ(publicHex.size(), 64);

    // The key from the option, then from the environment; the name is the file's own unless
    // given, and the signature holds only under the name it was made for.
    const struct
    {
        bool fromEnvironment;
        QString name; // the NAME argument, or none
        QString signedAs;
        QString other;
    } cases[] = {
        {false, {}, "toviread.dll", "pass.dll"},
        {true, {}, "toviread.dll", "pass.dll"},
        {false, "pass.dll", "pass.dll", "toviread.dll"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signedAs.toStdString());
        // Removing the old signature makes each case check a file written by its own run.
        QFile::remove(file + ".sig");
        QProcess sign;
        QStringList args{"sign", file};
        if (!c.name.isEmpty())
            args << c.name;
        if (c.fromEnvironment) {
            // Here the key goes through TOVIREAD_SIGNING_KEY, in a copy of the system environment,
            // instead of --key.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TOVIREAD_SIGNING_KEY", privateHex);
            sign.setProcessEnvironment(env);
        } else {
            args << "--key" << privateHex;
        }
        sign.start(tv::test::binDir() + "/toviread-pack", args);
        ASSERT_TRUE(sign.waitForFinished(30000));
        ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().constData();
        // The .sig file holds only the raw signature bytes.
        EXPECT_EQ(QFileInfo(file + ".sig").size(), sig::kSignatureBytes);
        EXPECT_TRUE(sig::verifyProgram(c.signedAs, file, file + ".sig", publicHex));
        EXPECT_FALSE(sig::verifyProgram(c.other, file, file + ".sig", publicHex));
        // verifyFile checks the bytes without the name, so a program signature must fail there.
        EXPECT_FALSE(sig::verifyFile(file, file + ".sig", publicHex)); // the bytes alone
        // The RFC public key did not sign this file.
        EXPECT_FALSE(sig::verifyProgram(c.signedAs, file, file + ".sig", kRfcPublic));
    }
}

TEST(Signature, ProgramSignatureCoversTheNameAndTheBytes)
{
    const sig::KeyPair keys = sig::generate();
    const QByteArray bytes(3000, 'e');
    const QByteArray signature = sig::signProgram("pass.dll", bytes, keys.privateHex);
    ASSERT_EQ(signature.size(), sig::kSignatureBytes);
    // The message is the name, one NUL byte, then the bytes: 8 + 1 + 2 = 11 bytes.
    EXPECT_EQ(sig::programMessage("pass.dll", "ab"), QByteArray("pass.dll\0ab", 11));
    EXPECT_TRUE(sig::verify(sig::programMessage("pass.dll", bytes), signature, keys.publicHex));
    // The NUL keeps name and bytes apart: moving a byte across the border does not verify.
    EXPECT_FALSE(sig::verify(sig::programMessage("pass.dlle", bytes.mid(1)), signature,
                             keys.publicHex));
    // The same bytes under another program name do not verify.
    EXPECT_FALSE(sig::verify(sig::programMessage("toviread.dll", bytes), signature,
                             keys.publicHex));
    // Nor do the bare bytes with no name at all.
    EXPECT_FALSE(sig::verify(bytes, signature, keys.publicHex));
}

} // namespace
