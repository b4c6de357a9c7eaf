// toviread-pack demo DIR: writes the data folder that the reference servers serve for the demo.
// Each part of the data has its own function, so later content (books, animations, program
// files) is one more function in the list of runDemo.
#include "tools/pack/command.h"

#include "tools/server/users.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <stdexcept>

namespace tv::pack {

namespace {

// The demo account the README names.
constexpr char kDemoUser[] = "demo";
constexpr char kDemoPassword[] = "tovi2026";

// Sound the catalog page plays with its commands.
constexpr char kHelloSound[] = "hello.mp3";

struct DemoError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class DemoFolder
{
public:
    explicit DemoFolder(const QString &root) : m_root(root) {}

    QString path(const QString &relative) const { return QDir(m_root).filePath(relative); }

    void mkdir(const QString &relative) const
    {
        if (!QDir().mkpath(path(relative)))
            throw DemoError("cannot create " + path(relative).toStdString());
    }

    void write(const QString &relative, const QByteArray &content) const
    {
        mkdir(QFileInfo(relative).path());
        QSaveFile file(path(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
            || !file.commit())
            throw DemoError("cannot write " + path(relative).toStdString());
    }

private:
    QString m_root;
};

void run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw DemoError((program + " failed: " + process.errorString() + " "
                         + QString::fromUtf8(process.readAllStandardError()))
                            .toStdString());
}

// Speaks a Chinese text into an MP3 file: espeak-ng to WAV, then lame.
QByteArray spokenMp3(const QString &text)
{
    const QTemporaryDir temp;
    if (!temp.isValid())
        throw DemoError("no temporary folder");
    const QString wav = temp.filePath(QStringLiteral("speech.wav"));
    const QString mp3 = temp.filePath(QStringLiteral("speech.mp3"));
    run(QStringLiteral("espeak-ng"), {"-v", "cmn", "-s", "140", "-w", wav, text});
    run(QStringLiteral("lame"), {"--quiet", "-b", "64", wav, mp3});
    QFile file(mp3);
    if (!file.open(QIODevice::ReadOnly))
        throw DemoError("lame wrote no MP3");
    return file.readAll();
}

QByteArray htmlPage(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
                          "<meta charset=\"utf-8\">\n<title>%1</title>\n"
                          "<style>\n"
                          "body { font-family: \"Noto Sans CJK SC\", sans-serif; margin: 40px;"
                          " background: #fff8e7; color: #4a3b2a; }\n"
                          "h1 { color: #d2691e; }\n"
                          "a, button { font-size: 20px; margin: 6px; }\n"
                          "button { padding: 8px 18px; border-radius: 12px; border: 2px solid #d2691e;"
                          " background: #ffe4b5; cursor: pointer; }\n"
                          "</style>\n</head>\n<body>\n%2</body>\n</html>\n")
        .arg(title, body)
        .toUtf8();
}

void writeUsers(const DemoFolder &folder)
{
    const QString line = server::userLine(QLatin1String(kDemoUser), QLatin1String(kDemoPassword));
    if (line.isEmpty())
        throw DemoError("cannot hash the demo password");
    folder.write(QStringLiteral("client/users.txt"), (line + '\n').toUtf8());
}

// The catalog entry page. Its links and buttons drive the player by setting the document
// title to a page command ("vb:" + name + "(" + arguments + ")").
void writeCatalogPage(const DemoFolder &folder)
{
    struct Entry
    {
        const char *label;
        QString command;
        bool button;
    };
    const QString hello = QLatin1String(kHelloSound);
    const Entry entries[] = {
        {"听一听问候", QStringLiteral("vb:openMp3('%1')").arg(hello), false},
        {"打开公告", QStringLiteral("vb:openWeb('notice_content.jsp','%1')").arg(hello), true},
        {"打开第一本书", QStringLiteral("vb:Operate('1','%1')").arg(hello), true},
        {"看动画：小猫", QStringLiteral("vb:OperateSWF('0','1','小猫','cat.swf')"), false},
        {"动画显示控制条", QStringLiteral("vb:OperateIsPlay(1)"), false},
        {"继续下载全部内容", QStringLiteral("vb:downloadALL()"), true},
    };
    QString body = QStringLiteral("<h1>童书乐园</h1>\n<p>小朋友，欢迎你！请选择：</p>\n"
                                  "<script>function vb(command) { document.title = command; }"
                                  "</script>\n");
    for (const Entry &e : entries) {
        const QString call = QStringLiteral("vb(&quot;%1&quot;); return false;").arg(e.command);
        body += e.button
            ? QStringLiteral("<p><button onclick=\"%1\">%2</button></p>\n").arg(call, QString::fromUtf8(e.label))
            : QStringLiteral("<p><a href=\"#\" onclick=\"%1\">%2</a></p>\n").arg(call, QString::fromUtf8(e.label));
    }
    folder.write(QStringLiteral("client/register.html"), htmlPage(QStringLiteral("童书乐园"), body));
}

void writeNoticePage(const DemoFolder &folder)
{
    const QString body = QStringLiteral(
        "<h1>公告</h1>\n<p>欢迎使用童书阅读器！</p>\n"
        "<p>演示账号：%1，密码：%2。</p>\n<p>每天读一本好书，和故事一起长大。</p>\n")
                             .arg(QLatin1String(kDemoUser), QLatin1String(kDemoPassword));
    folder.write(QStringLiteral("client/notice.html"), htmlPage(QStringLiteral("公告"), body));
}

// The login window's notice picture (307 by 105 pixels; the top strip is the drag handle).
void writeLoginPicture(const DemoFolder &folder)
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

    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0xd2, 0x69, 0x1e));
    painter.drawText(QRect(60, 28, 240, 40), Qt::AlignCenter, QStringLiteral("欢迎来到童书乐园"));
    QFont note(QStringLiteral("Noto Sans CJK SC"));
    note.setPixelSize(12);
    painter.setFont(note);
    painter.setPen(QColor(0x4a, 0x3b, 0x2a));
    painter.drawText(QRect(60, 68, 240, 20), Qt::AlignCenter, QStringLiteral("点击这里查看公告"));
    painter.end();

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90))
        throw DemoError("cannot encode login.jpg");
    folder.write(QStringLiteral("download/common/login.jpg"), jpeg);
}

void writeSounds(const DemoFolder &folder)
{
    folder.write(QStringLiteral("download/sound/login.mp3"),
                 spokenMp3(QStringLiteral("欢迎来到童书乐园，请登录。")));
    folder.write(QStringLiteral("download/sound/") + QLatin1String(kHelloSound),
                 spokenMp3(QStringLiteral("你好，小朋友！我们一起来读书吧。")));
}

// Content lists: one per book (none yet), the general list, and the cover list.
void writeLists(const DemoFolder &folder)
{
    folder.write(QStringLiteral("client/content/all.txt"), {});
    folder.write(QStringLiteral("client/cover_list.txt"), {});
}

// The download tree, present even where it holds no files yet.
void writeDownloadTree(const DemoFolder &folder)
{
    for (const char *dir : {"download/common", "download/sound", "download/res",
                            "download/res/swf", "images/cover_image", "client/swf"})
        folder.mkdir(QLatin1String(dir));
}

} // namespace

int runDemo(const QStringList &args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: toviread-pack demo DIR\n";
        return 2;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        err << "toviread-pack demo: needs a QGuiApplication to draw pictures\n";
        return 1;
    }
    const DemoFolder folder(args.first());
    try {
        for (auto part : {writeDownloadTree, writeUsers, writeCatalogPage, writeNoticePage,
                          writeLoginPicture, writeSounds, writeLists})
            part(folder);
    } catch (const DemoError &e) {
        err << "toviread-pack demo: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace tv::pack
