// Processes by id and the previous-instance lock.
#include "platform/instance.h"
#include "platform/process.h"

#include "platform/wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace process = tv::process;

namespace {

// Runs events while it waits; the final check decides, so a process gone right at the deadline
// still counts.
bool goneWithin(qint64 pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (process::isRunning(pid) && clock.elapsed() < ms)
        tv::wait::waitMs(20);
    return !process::isRunning(pid);
}

TEST(Process, StartTestAndEndById)
{
    // sleep 60 outlasts the wait, so only end can make it go within five seconds.
    const qint64 pid = process::start("/bin/sleep", {"60"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process::isRunning(pid));
    EXPECT_TRUE(process::end(pid));
    EXPECT_TRUE(goneWithin(pid, 5000));
}

TEST(Process, ProcessThatEndsByItselfIsNotRunning)
{
    const qint64 pid = process::start("/bin/true", {});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(goneWithin(pid, 5000));
}

TEST(Process, NothingStartsOrRunsWithoutAProgram)
{
    // A missing program gives pid 0, and ids 0 and -1 never count as running.
    EXPECT_EQ(process::start("/nonexistent/toviread.dll", {"toviread_client::/x"}), 0);
    EXPECT_FALSE(process::isRunning(0));
    EXPECT_FALSE(process::isRunning(-1));
    EXPECT_FALSE(process::end(0));
}

TEST(InstanceLock, OneHolderAtATimeAndItsProcessIdIsKnown)
{
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // The lock file is made in the runtime folder, as checked below, so a temp folder keeps this
    // test's locks apart.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    EXPECT_EQ(tv::InstanceLock::holderPid("toviread"), 0);
    {
        tv::InstanceLock first("toviread");
        ASSERT_TRUE(first.tryLock());
        EXPECT_TRUE(QFileInfo::exists(runtime.path() + "/toviread.lock"));
        EXPECT_EQ(tv::InstanceLock::holderPid("toviread"), ::getpid());

        // A second lock on the same name fails even in the same process; another name locks
        // independently.
        tv::InstanceLock second("toviread");
        EXPECT_FALSE(second.tryLock());
        tv::InstanceLock otherProgram("toviread-player");
        EXPECT_TRUE(otherProgram.tryLock());
    }
    // Leaving the scope releases the locks, so the holder reads 0 and the name can be locked
    // again.
    EXPECT_EQ(tv::InstanceLock::holderPid("toviread"), 0);
    tv::InstanceLock next("toviread");
    EXPECT_TRUE(next.tryLock());

    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
