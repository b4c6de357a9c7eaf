// libFuzzer target for the HTTP answer reader: any bytes, whole or in pieces, give the same
// answer or a failure with a reason, within every cap. Aborts on any other outcome.
#include "tests/net/answer_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString problem = tv::test::checkAnswer(answer);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_http_answer: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
