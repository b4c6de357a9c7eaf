/*
 * Reads and writes the book window's volume as one line of text; writing replaces the whole file
 * at once.
 */
#include "player/book/volume_file.h"

#include "platform/number.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace tv::book {

namespace {
constexpr int kDefaultVolume = 50;
constexpr qint64 kLineCap = 256; // a volume line is a few characters; more is not read
} // namespace

int readVolume(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kDefaultVolume;
    const QString line = QString::fromLatin1(file.readLine(kLineCap));
    // nearbyint follows the current rounding mode, which rounds ties to even by default: 2.5 gives
    // 2.
    const double value = std::nearbyint(number::lenientValue(line));
    if (value == 0 || !std::isfinite(value))
        return kDefaultVolume;
    // Clamping before the int conversion keeps a huge value from overflowing it.
    return int(std::clamp(value, -1e6, 1e6));
}

bool writeVolume(const QString &path, int volume)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(volume) + "\n");
    return file.commit();
}

} // namespace tv::book
