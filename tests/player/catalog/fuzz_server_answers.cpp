// libFuzzer target for the login answer, the launcher's size answer and the catalog pages'
// commands: any text gives finite numbers from digits only, clean command names and
// arguments, and book indexes whose files stay in their folder. Aborts otherwise.
#include "tests/player/catalog/command_check.h"
#include "tests/support/input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return tv::test::fuzzOne("fuzz_server_answers", data, size, tv::test::checkServerAnswer);
}
