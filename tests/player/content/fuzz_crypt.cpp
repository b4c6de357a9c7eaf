// libFuzzer target for the decoder: any input must decode to exactly its plain data or be
// rejected with nothing written. Aborts on any other outcome.
#include "tests/player/content/decode_check.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QTemporaryDir work; // one folder for the whole run, emptied after each input
    const QByteArray container(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString problem = tv::test::checkDecode(container, work.path());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz_crypt: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
