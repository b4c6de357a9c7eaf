// toviread-pack demo DIR: writes the data folder that the reference servers serve for the demo
// (layout in docs/design.md). Each part of the data is one function in kParts, so later
// content (books, animations, program files) is one more function there.
#include "tools/pack/command.h"
#include "tools/pack/demo_animations.h"
#include "tools/pack/demo_books.h"
#include "tools/pack/demo_folder.h"
#include "tools/pack/demo_media.h"

#include "tools/server/users.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <array>

namespace tv::pack {

namespace {

// The demo account the README names.
constexpr char kDemoUser[] = "demo";
constexpr char kDemoPassword[] = "tovi2026";

// The sound the catalog page's commands play.
constexpr char kHelloSound[] = "hello.mp3";

QByteArray htmlPage(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
                          "<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
                          "body { font-family: \"Noto Sans CJK SC\", sans-serif; margin: 40px;"
                          " background: #fff8e7; color: #4a3b2a; }\n"
                          "h1 { color: #d2691e; }\n"
                          "a, button { font-size: 20px; margin: 6px; }\n"
                          "button { padding: 8px 18px; border-radius: 12px;"
                          " border: 2px solid #d2691e; background: #ffe4b5; cursor: pointer; }\n"
                          ".shelf { display: flex; flex-wrap: wrap; gap: 28px; }\n"
                          ".book { display: flex; flex-direction: column; align-items: center;"
                          " width: 220px; padding: 10px; border-radius: 16px; background: #fff;"
                          " box-shadow: 0 4px 10px rgba(120, 80, 30, 0.25); text-decoration: none;"
                          " color: #4a3b2a; }\n"
                          ".book:hover { transform: translateY(-4px); }\n"
                          ".book img { width: 200px; height: 249px; border-radius: 8px; }\n"
                          ".book span { margin-top: 10px; font-size: 22px; font-weight: bold; }\n"
                          ".more { margin-top: 10px; }\n"
                          "</style>\n</head>\n<body>\n%2</body>\n</html>\n")
        .arg(title, body)
        .toUtf8();
}

// The download tree, present even where it holds no files yet.
Result<void> writeDownloadTree(const DemoFolder &folder)
{
    for (const char *dir : {"download/common", "download/sound", "download/res",
                            "download/res/swf", "images/cover_image", "client/content",
                            "client/swf"}) {
        if (Result<void> made = folder.mkdir(QLatin1String(dir)); !made)
            return made;
    }
    return {};
}

Result<void> writeUsers(const DemoFolder &folder)
{
    const QString line = server::userLine(QLatin1String(kDemoUser), QLatin1String(kDemoPassword));
    if (line.isEmpty())
        return failure("cannot hash the demo password");
    return folder.write(QStringLiteral("client/users.txt"), (line + '\n').toUtf8());
}

// A catalog page command as a link or a button: the page sets its document title to it.
QString commandCall(const QString &command)
{
    return QStringLiteral("vb(&quot;%1&quot;); return false;").arg(command);
}

// The library shelf: each book's cover page (a plain picture inside the page) with its title;
// a click opens the book and speaks its title.
QString bookShelf()
{
    QString shelf = QStringLiteral("<h2>图书馆</h2>\n<div class=\"shelf\">\n");
    for (const DemoBookEntry &book : demoBookEntries()) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        demoCoverPage(book.index)
            .scaled(200, 249, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(&buffer, "JPG", 85);
        const QString command =
            QStringLiteral("vb:Operate('%1','%2')").arg(book.index).arg(book.sound);
        shelf += QStringLiteral("<a class=\"book\" href=\"#\" onclick=\"%1\">"
                                "<img src=\"data:image/jpeg;base64,%2\" alt=\"%3\">"
                                "<span>%3</span></a>\n")
                     .arg(commandCall(command), QString::fromLatin1(jpeg.toBase64()), book.title);
    }
    return shelf + "</div>\n";
}

// The animation column: a link per demo movie; a click starts the animation window there.
QString animationShelf()
{
    QString shelf = QStringLiteral("<h2>看动画</h2>\n<div class=\"more\">\n");
    for (const DemoAnimationLink &link : demoAnimationLinks())
        shelf += QStringLiteral("<a href=\"#\" onclick=\"%1\">%2</a>\n").arg(commandCall(link.command), link.title);
    return shelf + "</div>\n";
}

// The catalog entry page. Its links and buttons drive the player by setting the document
// title to a page command: "vb:" + name + "(" + arguments + ")".
Result<void> writeCatalogPage(const DemoFolder &folder)
{
    struct Entry
    {
        QString label;
        QString command;
        bool button;
    };
    const QString hello = QLatin1String(kHelloSound);
    const Entry entries[] = {
        {QStringLiteral("听一听问候"), QStringLiteral("vb:openMp3('%1')").arg(hello), false},
        {QStringLiteral("打开公告"), QStringLiteral("vb:openWeb('notice_content.jsp','%1')").arg(hello), true},
        {QStringLiteral("动画显示控制条"), QStringLiteral("vb:OperateIsPlay(1)"), false},
        {QStringLiteral("继续下载全部内容"), QStringLiteral("vb:downloadALL()"), true},
    };
    QString body = QStringLiteral("<h1>童书乐园</h1>\n<p>小朋友，欢迎你！点一本书，我们一起读吧。</p>\n"
                                  "<script>function vb(command) { document.title = command; }"
                                  "</script>\n");
    body += bookShelf();
    body += animationShelf();
    body += QStringLiteral("<h2>更多</h2>\n<div class=\"more\">\n");
    for (const Entry &e : entries) {
        const QString call = commandCall(e.command);
        body += e.button
            ? QStringLiteral("<button onclick=\"%1\">%2</button>\n").arg(call, e.label)
            : QStringLiteral("<a href=\"#\" onclick=\"%1\">%2</a>\n").arg(call, e.label);
    }
    body += QStringLiteral("</div>\n");
    return folder.write(QStringLiteral("client/register.html"),
                        htmlPage(QStringLiteral("童书乐园"), body));
}

Result<void> writeNoticePage(const DemoFolder &folder)
{
    const QString body = QStringLiteral("<h1>公告</h1>\n<p>欢迎使用童书阅读器！</p>\n"
                                        "<p>演示账号：%1，密码：%2。</p>\n"
                                        "<p>每天读一本好书，和故事一起长大。</p>\n")
                             .arg(QLatin1String(kDemoUser), QLatin1String(kDemoPassword));
    return folder.write(QStringLiteral("client/notice.html"), htmlPage(QStringLiteral("公告"), body));
}

Result<void> writeLoginPicture(const DemoFolder &folder)
{
    const Result<QByteArray> jpeg = drawLoginPicture();
    if (!jpeg)
        return failure(jpeg.error());
    return folder.write(QStringLiteral("download/common/login.jpg"), *jpeg);
}

Result<void> writeSounds(const DemoFolder &folder)
{
    const std::pair<QString, QString> sounds[] = {
        {QStringLiteral("login.mp3"), QStringLiteral("欢迎来到童书乐园，请登录。")},
        {QLatin1String(kHelloSound), QStringLiteral("你好，小朋友！我们一起来读书吧。")},
        {QStringLiteral("download.mp3"), QStringLiteral("请稍等，书马上就下载好了。")},
    };
    for (const auto &[name, text] : sounds) {
        const Result<QByteArray> mp3 = speakMp3(text);
        if (!mp3)
            return failure(mp3.error());
        if (Result<void> written = folder.write("download/sound/" + name, *mp3); !written)
            return written;
    }
    return {};
}

// The general content list (every book's pages, the launcher's list when the catalog is
// minimised) and the cover list of the launcher's start-up: the book indexes separated by ";".
Result<void> writeLists(const DemoFolder &folder)
{
    QByteArray all;
    QStringList covers;
    for (const DemoBookEntry &book : demoBookEntries()) {
        QFile list(folder.path(QStringLiteral("client/content/%1.txt").arg(book.index)));
        if (!list.open(QIODevice::ReadOnly))
            return failure("cannot read " + list.fileName());
        all += list.readAll();
        covers.append(QString::number(book.index));
    }
    if (Result<void> written = folder.write(QStringLiteral("client/content/all.txt"), all);
        !written)
        return written;
    return folder.write(QStringLiteral("client/cover_list.txt"), covers.join(u';').toUtf8());
}

using Part = Result<void> (*)(const DemoFolder &);
constexpr std::array<Part, 9> kParts{writeDownloadTree, writeUsers,  writeCatalogPage,
                                     writeNoticePage,   writeLoginPicture, writeSounds,
                                     writeDemoBooks,    writeLists,        writeDemoAnimations};

} // namespace

int runDemo(const QStringList &args)
{
    if (args.size() != 1) {
        QTextStream(stderr) << "usage: toviread-pack demo DIR\n";
        return 2;
    }
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail("toviread-pack demo", "needs a QGuiApplication to draw pictures");
    const DemoFolder folder(args.first());
    for (const Part part : kParts) {
        if (const Result<void> written = part(folder); !written)
            return fail("toviread-pack demo", written.error());
    }
    return 0;
}

} // namespace tv::pack
