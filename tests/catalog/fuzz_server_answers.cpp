// libFuzzer target for the login answer, the launcher's size answer and the catalog pages'
// commands: any text gives finite numbers from digits only, clean command names and
// arguments, and book indexes whose files stay in their folder. Aborts otherwise.
#include "tests/catalog/command_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString problem = tv::test::checkServerAnswer(answer);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_server_answers: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
