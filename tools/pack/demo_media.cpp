#include "tools/pack/demo_media.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace tv::pack {

namespace {

const QString kFont = QStringLiteral("Noto Sans CJK SC");

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return program + " failed: " + process.errorString() + ' '
            + QString::fromUtf8(process.readAllStandardError()).trimmed();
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

QString drawLoginPicture(QByteArray *jpeg)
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

    QBuffer buffer(jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", 90))
        return QStringLiteral("cannot encode the login picture as JPEG");
    return {};
}

QString speakMp3(const QString &text, QByteArray *mp3)
{
    const QTemporaryDir temp;
    if (!temp.isValid())
        return QStringLiteral("no temporary folder");
    const QString wav = temp.filePath(QStringLiteral("speech.wav"));
    const QString out = temp.filePath(QStringLiteral("speech.mp3"));
    if (QString error = run(QStringLiteral("espeak-ng"), {"-v", "cmn", "-s", "140", "-w", wav, text});
        !error.isEmpty())
        return error;
    if (QString error = run(QStringLiteral("lame"), {"--quiet", "-b", "64", wav, out});
        !error.isEmpty())
        return error;
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("lame wrote no MP3");
    *mp3 = file.readAll();
    return {};
}

} // namespace tv::pack
