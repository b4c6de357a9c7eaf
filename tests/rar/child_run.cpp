/*
 * Spawns a program with stdout and stderr sent to /dev/null, waits for it, and fills a ChildRun
 * with its exit status, wall time, and the peak resident size that wait4 reports.
 */
#include "tests/rar/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

extern char **environ;

namespace tv::test {

ChildRun runChild(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    // posix_spawnp takes non-const pointers. The strings in argv outlive the call, so their
    // buffers stay valid.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // With no slash in argv[0], posix_spawnp searches PATH.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    // When the spawn or wait4 fails, the run keeps its defaults: ok false and exitCode -1.
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // On Linux, ru_maxrss is in kilobytes, which matches peakKb.
    run.peakKb = usage.ru_maxrss;
    run.exited = WIFEXITED(status);
    // A child killed by a signal gets -1, never a status.
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.ok = run.exited && run.exitCode == 0;
    return run;
}

} // namespace tv::test
