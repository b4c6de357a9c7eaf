// toviread-pack swf OUT [options]: writes a short ActionScript 2 movie of our own (coloured
// shapes moving across the stage) with an exact number of frames, optionally with a spoken
// sound track, in any of the three SWF compressions.
#include "tools/pack/command.h"
#include "tools/pack/demo_media.h"

#include "tools/pack/demo_movie.h"
#include "swf/swf_writer.h"

#include <QSaveFile>
#include <QTextStream>

namespace tv::pack {

namespace {

// One text, printed for a missing OUT, for an option without a value and after any bad value.
constexpr char kUsage[] =
    "usage: toviread-pack swf OUT [--frames N] [--rate FPS] [--variant N] [--say TEXT]"
    " [--compress none|zlib|lzma] [--min-bytes N]\n";

// The movie, with say spoken as its sound track unless empty, written to path.
Result<void> writeSwf(const QString &path, swf::DemoMovieOptions options,
                      swf::Compression compression, const QString &say)
{
    // The speech is made first, so a failure there returns before anything is written.
    if (!say.isEmpty()) {
        const Result<QByteArray> speech = speakMp3(say);
        if (!speech)
            return failure(speech.error());
        options.mp3 = *speech;
    }
    // demoMovie builds the uncompressed movie from the options, and compressMovie then applies the
    // chosen compression.
    const QByteArray movie = swf::compressMovie(swf::demoMovie(options), compression);
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and only commit replaces path, so a failed or short
    // write leaves any earlier file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(movie) != movie.size() || !out.commit())
        return failure("cannot write " + path);
    return {};
}

} // namespace

int runSwf(const QStringList &args)
{
    QTextStream err(stderr);
    // OUT is required first, so "swf --frames 10" is a usage error, not a file named "--frames".
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        err << kUsage;
        return 2;
    }
    swf::DemoMovieOptions options;
    swf::Compression compression = swf::Compression::None;
    QString say;
    // Options come in name/value pairs after OUT: for "out.swf --frames 10 --rate 12", i visits 1
    // and 3.
    for (qsizetype i = 1; i < args.size(); i += 2) {
        // A name at the end with no value after it.
        if (i + 1 >= args.size()) {
            err << kUsage;
            return 2;
        }
        const QString &name = args[i];
        const QString &value = args[i + 1];
        bool ok = true;
        if (name == QLatin1String("--frames")) {
            options.frames = value.toInt(&ok);
            ok = ok && options.frames >= 1 && options.frames <= 65535;
        } else if (name == QLatin1String("--rate")) {
            options.frameRate = value.toDouble(&ok);
            ok = ok && options.frameRate > 0 && options.frameRate < 256;
        } else if (name == QLatin1String("--variant")) {
            options.variant = value.toInt(&ok);
            ok = ok && options.variant >= 0;
        } else if (name == QLatin1String("--min-bytes")) {
            options.minimumSize = value.toLongLong(&ok);
            // The floor may be at most half of kMaxMovieBytes.
            ok = ok && options.minimumSize >= 0 && options.minimumSize <= swf::kMaxMovieBytes / 2;
        } else if (name == QLatin1String("--say")) {
            say = value;
        } else if (name == QLatin1String("--compress")) {
            if (value == QLatin1String("zlib"))
                compression = swf::Compression::Zlib;
            else if (value == QLatin1String("lzma"))
                compression = swf::Compression::Lzma;
            else
                ok = value == QLatin1String("none");
        } else {
            ok = false;
        }
        if (!ok) {
            err << "toviread-pack swf: bad value for " << name << ": " << value << '\n' << kUsage;
            return 2;
        }
    }
    if (const Result<void> written = writeSwf(args.first(), options, compression, say); !written)
        return fail("toviread-pack swf", written.error());
    return 0;
}

} // namespace tv::pack
