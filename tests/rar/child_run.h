#pragma once

// Runs a program as a child process and measures it: exit, wall time and peak resident
// memory. Serves the memory tests of the extractor and the RAR benchmark.

#include <string>
#include <vector>

namespace tv::test {

struct ChildRun
{
    bool ok = false; // exited with status 0
    bool exited = false;
    int exitCode = -1;
    double seconds = 0;
    long peakKb = 0;
};

// argv[0] is the program's path; stdout and stderr go to /dev/null.
ChildRun runChild(const std::vector<std::string> &argv);

} // namespace tv::test
