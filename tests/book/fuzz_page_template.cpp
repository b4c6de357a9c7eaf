// libFuzzer target for the page table and the page templates: any content list gives pages
// whose resource names stay in their folder and whose templates are 1 to 9 or none. Aborts
// otherwise.
#include "tests/book/template_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString problem = tv::test::checkPageTable(answer);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_page_template: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
