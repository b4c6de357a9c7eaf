// libFuzzer target for the list routines: any server answer read as a content list, a cover
// list or an animation list gives only names that stay in their folder. Aborts otherwise.
#include "tests/player/session/list_check.h"
#include "tests/support/input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return tv::test::fuzzOne("fuzz_content_list", data, size, tv::test::checkLists);
}
