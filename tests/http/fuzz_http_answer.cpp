// libFuzzer target for the HTTP answer reader: any bytes, whole or in pieces, give the same
// answer or a failure with a reason, within every cap. Aborts on any other outcome.
#include "tests/http/answer_check.h"
#include "tests/support/input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return tv::test::fuzzOne("fuzz_http_answer", data, size, tv::test::checkAnswer);
}
