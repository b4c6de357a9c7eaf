// A stand-in player for the launcher tests: appends one line to the file named by
// TOVIREAD_TEST_PLAYER_LOG (its process id, then each argument after a tab), then stays
// alive until it is ended, at most two minutes so that no test leaves it behind for long.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    // Hold no pipe of the test run open while waiting.
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    if (const char *log = std::getenv("TOVIREAD_TEST_PLAYER_LOG")) {
        if (FILE *out = std::fopen(log, "a")) {
            std::fprintf(out, "%ld", static_cast<long>(::getpid()));
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "\t%s", argv[i]);
            std::fputc('\n', out);
            std::fclose(out);
        }
    }
    for (int i = 0; i < 120; ++i)
        ::sleep(1);
    return 0;
}
