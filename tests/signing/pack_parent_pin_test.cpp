// toviread-pack parent-pin as a parent runs it: the record alone on one line for a PIN of 4 to 8
// digits, one line on stderr and exit code 1 for anything else.
#include "signing/password_hash.h"
#include "tests/support/support.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The exit code stays -1 when the run timed out or did not end normally.
struct PackRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Prepends "parent-pin" to args and waits up to 30 s. On a timeout it returns a default PackRun.
// The exit code is read only on a normal exit, so a crash also gives -1.
PackRun parentPin(const QStringList &args)
{
    QProcess pack;
    pack.start(tv::test::binDir() + QStringLiteral("/toviread-pack"),
               QStringList{QStringLiteral("parent-pin")} + args);
    if (!pack.waitForFinished(30000))
        return {};
    return {pack.exitStatus() == QProcess::NormalExit ? pack.exitCode() : -1,
            pack.readAllStandardOutput(), pack.readAllStandardError()};
}

// The PINs cover leading zeros and the maximum of 8 digits. The output must be exactly one line
// holding a record that matches the PIN and does not contain it in clear.
TEST(PackParentPinTest, APinOfFourToEightDigitsGivesItsRecordAloneOnOneLine)
{
    for (const QString pin : {QStringLiteral("1234"), QStringLiteral("00000000"),
                              QStringLiteral("98765")}) {
        const PackRun run = parentPin({pin});
        ASSERT_EQ(run.exitCode, 0) << pin.toStdString() << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << pin.toStdString();
        ASSERT_TRUE(run.out.endsWith('\n')) << pin.toStdString();
        // chopped(1) drops the final line feed, so any line feed left means a second line.
        const QString line = QString::fromUtf8(run.out.chopped(1));
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << pin.toStdString();
        EXPECT_TRUE(tv::isPasswordRecord(line)) << line.toStdString();
        EXPECT_TRUE(tv::passwordMatches(line, pin)) << pin.toStdString();
        EXPECT_FALSE(line.contains(pin)) << pin.toStdString();
    }
}

// The refused cases are no argument, too few or too many digits, a letter, empty, a leading blank,
// fullwidth digits, and a second argument. Each must write nothing to stdout and exactly one line
// to stderr.
TEST(PackParentPinTest, AnythingElseIsRefusedWithOneLineAndExitCodeOne)
{
    const QStringList cases[] = {
        {},
        {QStringLiteral("123")},
        {QStringLiteral("123456789")},
        {QStringLiteral("12a4")},
        {QStringLiteral("")},
        {QStringLiteral(" 1234")},
        {QStringLiteral("１２３４")},
        {QStringLiteral("1234"), QStringLiteral("5678")},
    };
    for (const QStringList &args : cases) {
        const PackRun run = parentPin(args);
        EXPECT_EQ(run.exitCode, 1) << args.join('|').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << args.join('|').toStdString();
        EXPECT_TRUE(run.err.endsWith('\n')) << args.join('|').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << args.join('|').toStdString() << run.err.constData();
    }
}

} // namespace
