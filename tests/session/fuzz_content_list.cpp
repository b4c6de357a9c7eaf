// libFuzzer target for the list routines: any server answer read as a content list, a cover
// list or an animation list gives only names that stay in their folder. Aborts otherwise.
#include "tests/session/list_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString problem = tv::test::checkLists(answer);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_content_list: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
