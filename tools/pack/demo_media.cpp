#include "tools/pack/demo_media.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace tv::pack {

namespace {

const QString kFont = QStringLiteral("Noto Sans CJK SC");

Result<void> run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return failure(program + " failed: " + process.errorString() + ' '
                       + QString::fromUtf8(process.readAllStandardError()).trimmed());
    return {};
}

void drawText(QPainter &painter, const QRect &box, int pixelSize, bool bold, const QColor &colour,
              const QString &text)
{
    QFont font(kFont);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

Result<QByteArray> drawLoginPicture()
{
    QImage image(307, 105, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, QColor(0x87, 0xce, 0xfa));
    sky.setColorAt(1, QColor(0xff, 0xf8, 0xe7));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd7, 0x00));
    painter.drawEllipse(QPointF(36, 60), 18, 18); // the sun
    painter.setBrush(QColor(0x90, 0xee, 0x90));
    painter.drawEllipse(QRectF(-40, 88, 400, 60)); // a hill
    // The top strip (23 pixels) is the window's drag handle with its buttons: text below it.
    drawText(painter, QRect(60, 28, 240, 40), 26, true, QColor(0xd2, 0x69, 0x1e),
             QStringLiteral("欢迎来到童书乐园"));
    drawText(painter, QRect(60, 68, 240, 20), 12, false, QColor(0x4a, 0x3b, 0x2a),
             QStringLiteral("点击这里查看公告"));
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", 90))
        return failure("cannot encode the login picture as JPEG");
    return jpeg;
}

namespace {

// Where spoken texts are kept between runs: speaking is by far the slowest part of the demo
// data, and the same texts come back at every run (tests make the demo data again and again).
QString speechCacheFolder()
{
    QString base = qEnvironmentVariable("TOVIREAD_PACK_CACHE");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("XDG_CACHE_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + "/.cache";
        base += "/toviread-pack";
    }
    return base + "/speech";
}

// The cache file of a text: named after a hash of everything that shapes the sound.
QString speechCacheFile(const QStringList &speakArgs, const QStringList &lameArgs,
                        const QString &text)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData((speakArgs.join(u'\n') + u'\0' + lameArgs.join(u'\n') + u'\0' + text).toUtf8());
    return speechCacheFolder() + '/' + QString::fromLatin1(hash.result().toHex()) + ".mp3";
}

// Keeps a copy for the next run; a cache that cannot be written only costs time.
void keepInCache(const QString &path, const QByteArray &mp3)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(mp3) == mp3.size())
        file.commit();
}

} // namespace

Result<QByteArray> speakMp3(const QString &text)
{
    const QStringList speakArgs{"-v", "cmn", "-s", "140"};
    const QStringList lameArgs{"--quiet", "-b", "64"};
    const QString cached = speechCacheFile(speakArgs, lameArgs, text);
    if (QFile file(cached); file.open(QIODevice::ReadOnly)) {
        if (QByteArray mp3 = file.readAll(); !mp3.isEmpty())
            return mp3;
    }

    const QTemporaryDir temp;
    if (!temp.isValid())
        return failure("no temporary folder");
    const QString wav = temp.filePath(QStringLiteral("speech.wav"));
    const QString out = temp.filePath(QStringLiteral("speech.mp3"));
    if (Result<void> spoken =
            run(QStringLiteral("espeak-ng"), speakArgs + QStringList{"-w", wav, text});
        !spoken)
        return failure(spoken.error());
    if (Result<void> encoded = run(QStringLiteral("lame"), lameArgs + QStringList{wav, out});
        !encoded)
        return failure(encoded.error());
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return failure("lame wrote no MP3");
    const QByteArray mp3 = file.readAll();
    keepInCache(cached, mp3);
    return mp3;
}

} // namespace tv::pack
