// libFuzzer target for the SWF reader: any input gives a movie whose fields agree with its
// bytes, or an error text. Aborts on any other outcome (and the sanitizers on bad memory use).
#include "swf/controller_movie.h"
#include "swf/swf_reader.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const tv::swf::ReadResult read = tv::swf::readMovie(bytes);
    if (read.ok()) {
        const tv::swf::Movie &movie = read.movie;
        const bool consistent = movie.data.size() == qsizetype(movie.header.fileLength) &&
                                movie.firstTag <= movie.firstShowFrame &&
                                movie.firstShowFrame <= movie.data.size();
        if (!consistent) {
            std::fprintf(stderr, "fuzz_swf: inconsistent movie\n");
            std::abort();
        }
        // The copy with the controller must read back with the same header.
        const tv::swf::ReadResult copy =
            tv::swf::readMovie(tv::swf::movieWithController(movie, QStringLiteral("file:///c.swf")));
        if (!copy.ok() || copy.movie.header.frameCount != movie.header.frameCount) {
            std::fprintf(stderr, "fuzz_swf: the copy does not read back: %s\n",
                         qPrintable(copy.error));
            std::abort();
        }
    } else if (read.error.isEmpty()) {
        std::fprintf(stderr, "fuzz_swf: failure without a reason\n");
        std::abort();
    }
    return 0;
}
