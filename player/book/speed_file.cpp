/*
 * Names the one-word speed file kept beside a progress file, reads it and writes it. Reading falls
 * back to Normal on any trouble. Writing replaces the whole file through QSaveFile after making
 * its folder.
 */
#include "player/book/speed_file.h"

#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tv::book {
namespace {

constexpr qint64 kMaxFileBytes = 16;

QByteArray wordOf(NarrationSpeed speed)
{
    switch (speed) {
    case NarrationSpeed::Slow: return "slow";
    case NarrationSpeed::Fast: return "fast";
    // Normal, and any other value, falls through to "normal".
    case NarrationSpeed::Normal: break;
    }
    return "normal";
}

} // namespace

QString speedFileOf(const QString &progressFile)
{
    if (progressFile.isEmpty())
        return {};
    QString path = progressFile;
    // For example, "progress/ab.txt" gives "progress/ab.speed", and a path without ".txt" just
    // gets ".speed" added.
    if (path.endsWith(QLatin1String(".txt")))
        path.chop(4);
    return path + QStringLiteral(".speed");
}

NarrationSpeed readSpeed(const QString &speedFile)
{
    QFile file(speedFile);
    if (speedFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return NarrationSpeed::Normal;
    // Only the first 16 bytes are read and trimmed, so "fast\n" matches. A longer or unknown word
    // falls through to Normal.
    const QByteArray word = file.read(kMaxFileBytes).trimmed();
    for (const NarrationSpeed speed : kNarrationSpeeds) {
        if (word == wordOf(speed))
            return speed;
    }
    return NarrationSpeed::Normal;
}

Result<void> writeSpeed(const QString &speedFile, NarrationSpeed speed)
{
    if (speedFile.isEmpty())
        return failure(QStringLiteral("nobody to keep the speed for"));
    if (!makePrivateFolder(QFileInfo(speedFile).path()))
        return failure("cannot create the folder of " + speedFile);
    QSaveFile file(speedFile);
    const QByteArray bytes = wordOf(speed) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure("cannot write " + speedFile);
    return {};
}

} // namespace tv::book
