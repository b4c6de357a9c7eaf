/*
 * Builds a new container's trailer text and checks a read one. makeTrailer joins four fields
 * through makeField and converts them to code page 936 bytes; hasMarker converts back, skips three
 * fields with takeField and compares the fourth with kMarker.
 */
#include "player/content/trailer.h"

#include "platform/ansi.h"
#include "player/content/field.h"

#include <QRandomGenerator>

namespace tv::content {

namespace {

constexpr qsizetype kKeyTextSize = 20;
constexpr qsizetype kMarkerSize = 10;
constexpr int kMinFiller = 10;
constexpr int kMaxFiller = 20;

} // namespace

QByteArray makeTrailer(const QString &keyText, const QString &plainPath, QRandomGenerator &rng)
{
    // bounded's upper end is exclusive, so the + 1 lets the filler be 10 to 20 characters long.
    const qsizetype fillerSize = rng.bounded(kMinFiller, kMaxFiller + 1);
    // The filler text is made first, then wrapped as the third field with no fixed size, like the
    // path.
    const QString filler = makeField(QString(), fillerSize, true, rng);
    const QString text = makeField(keyText, kKeyTextSize, false, rng)
        + makeField(plainPath, 0, false, rng) + makeField(filler, 0, false, rng)
        + makeField(QString::fromLatin1(kMarker), kMarkerSize, false, rng);
    return tv::ansi::fromUnicode(text);
}

bool hasMarker(const QByteArray &trailerText)
{
    QString work = tv::ansi::toUnicode(trailerText);
    // The key text, path and filler fields are only consumed here, never compared.
    for (int field = 1; field < 4; ++field)
        takeField(work);
    return takeField(work) == QLatin1String(kMarker);
}

} // namespace tv::content
