// The sound check's failures end the program, so each runs in a child process
// (mixer_check_child) whose message boxes are read and closed there.
#include "tests/mixer/null_sink.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace tv::test {
namespace {

// exitCode stays -1 unless it is set, and isControl stays empty if the check never returned.
struct CheckRun
{
    int exitCode = -1;
    QList<QJsonObject> boxes;
    std::optional<bool> isControl;
};

// Starts mixer_check_child from the test binary's folder and waits up to a minute. Then it sorts
// the output lines: the one holding isControl gives the result, and every other non-empty object
// is a message box.
CheckRun runCheck(const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationDirPath() + "/mixer_check_child");
    EXPECT_TRUE(child.waitForFinished(60000)) << "the check did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);

    CheckRun run;
    run.exitCode = child.exitCode();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        // A blank line, such as the one after the final newline, parses to an empty object and is
        // skipped.
        const QJsonObject report = QJsonDocument::fromJson(line).object();
        if (report.contains("isControl"))
            run.isControl = report["isControl"].toBool();
        else if (!report.isEmpty())
            run.boxes.append(report);
    }
    return run;
}

TEST(MixerCheck, FailuresShowTheirMessageAndEndTheProgram)
{
    // This folder is empty, so a server path inside it has nothing listening.
    const QTemporaryDir noServer;
    struct Case
    {
        const char *what;
        QString server; // PULSE_SERVER; empty: the test run's server
        QString sink;   // PULSE_SINK; empty: the server's default sink
        QString message;
    };
    const Case cases[] = {
        {"no sound server", "unix:" + noServer.filePath("native"), {},
         QStringLiteral("没有安装声卡！,不可以对声卡进行控制")},
        {"output missing", {}, "toviread_no_such_sink",
         QStringLiteral("打开mixer失败！,不可以对声卡进行控制")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // The child keeps the test run's environment, and only the case's variables are
        // overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!test.server.isEmpty())
            environment.insert("PULSE_SERVER", test.server);
        if (!test.sink.isEmpty())
            environment.insert("PULSE_SINK", test.sink);

        const CheckRun run = runCheck(environment);
        EXPECT_EQ(run.exitCode, EXIT_FAILURE);
        // This passes only when isControl is absent, because an optional with no value tests
        // false.
        EXPECT_FALSE(run.isControl) << "the check returned instead of ending the program";
        ASSERT_EQ(run.boxes.size(), 1);
        EXPECT_EQ(run.boxes[0]["title"].toString(), QStringLiteral("出错"));
        EXPECT_EQ(run.boxes[0]["text"].toString(), test.message);
        EXPECT_EQ(run.boxes[0]["icon"].toInt(), QMessageBox::Critical);
    }
}

TEST(MixerCheck, PassesQuietlyWithAnOutput)
{
    // A null sink named in PULSE_SINK gives the check an output to find.
    const NullSink output;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SINK", output.name());

    const CheckRun run = runCheck(environment);
    EXPECT_EQ(run.exitCode, 0);
    // Comparing the optional with true also fails when the child reported nothing.
    EXPECT_EQ(run.isControl, true);
    EXPECT_TRUE(run.boxes.isEmpty());
}

} // namespace
} // namespace tv::test
