// libFuzzer target for the page table and the page templates: any content list gives pages
// whose resource names stay in their folder and whose templates are 1 to 9 or none. Aborts
// otherwise.
#include "tests/player/book/template_check.h"
#include "tests/support/input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return tv::test::fuzzOne("fuzz_page_template", data, size, tv::test::checkPageTable);
}
