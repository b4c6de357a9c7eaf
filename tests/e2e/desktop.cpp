/*
 * Drives the desktop from outside the programs under test: every window, mouse and keyboard step
 * runs xdotool as a child process through runTool, so a tool that fails, crashes or hangs surfaces
 * as false, an empty list or an empty name rather than an exception. Screenshots come from Qt's
 * primary screen and are converted to RGB32, so pixel comparisons read one format. Process helpers
 * read /proc directly, and processesBelow builds a parent-to-children map from parentProcess and
 * walks it breadth first. Pixel shares count pixels whose three channels each lie within a
 * tolerance, over the area clipped to the images.
 */
#include "tests/e2e/desktop.h"

#include "platform/process.h"
#include "platform/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace tv::test::e2e {

namespace {

constexpr int kColourTolerance = 24;

// Channels are compared one by one, alpha ignored; with tolerance 24, 0x808080 and 0x989898 match
// (24 apart) but 0x808080 and 0x999999 do not (25).
bool closeColours(QRgb a, QRgb b, int tolerance = kColourTolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance
        && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool xdotool(const QStringList &args)
{
    return runTool(QStringLiteral("xdotool"), args).exitCode == 0;
}

} // namespace

ToolRun runTool(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(program, args);
    ToolRun run;
    // A tool that never starts leaves run at exitCode -1 with empty output.
    if (!tool.waitForStarted(timeoutMs))
        return run;
    // On a timeout the tool is killed and given 2 s to be reaped, and the result again carries -1
    // and no output.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
        return run;
    }
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    // A crashed tool also yields -1, so callers that test exitCode == 0 count it as a failure.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return run;
}

QList<ScreenWindow> visibleWindows(qint64 pid)
{
    QList<ScreenWindow> windows;
    const ToolRun search = runTool(QStringLiteral("xdotool"),
                                   {"search", "--onlyvisible", "--pid", QString::number(pid)});
    // The search prints one window id per line; blank lines, the trailing one included, are
    // skipped.
    for (const QByteArray &id : search.out.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const ToolRun shape = runTool(QStringLiteral("xdotool"),
                                      {"getwindowgeometry", "--shell", QString::fromLatin1(id)});
        // X=.. Y=.. WIDTH=.. HEIGHT=..
        QRect geometry;
        for (const QByteArray &line : shape.out.split('\n')) {
            // For "WIDTH=1280" this takes the text after '=' and gives 1280; a line without '='
            // gives 0 but matches no prefix, so the value goes unused.
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X="))
                geometry.moveLeft(value);
            else if (line.startsWith("Y="))
                geometry.moveTop(value);
            else if (line.startsWith("WIDTH="))
                geometry.setWidth(value);
            else if (line.startsWith("HEIGHT="))
                geometry.setHeight(value);
        }
        // Qt maps a few helper windows of one pixel; they are not what a person sees.
        if (geometry.width() > 1 && geometry.height() > 1)
            windows << ScreenWindow{QString::fromLatin1(id.trimmed()), geometry};
    }
    // Largest area first, so a 1280x720 full-screen window comes before a 400x200 message.
    std::sort(windows.begin(), windows.end(), [](const ScreenWindow &a, const ScreenWindow &b) {
        return a.geometry.width() * a.geometry.height() > b.geometry.width() * b.geometry.height();
    });
    return windows;
}

QString windowName(const ScreenWindow &window)
{
    return QString::fromUtf8(
        runTool(QStringLiteral("xdotool"), {"getwindowname", window.id}).out.trimmed());
}

bool moveMouse(QPoint at)
{
    // Without --sync: that waits for the pointer to move, for ever when it is there already.
    const bool moved = xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    // The 50 ms pause lets the pointer settle before a following click or key reaches the window
    // under it.
    wait::waitMs(50);
    return moved;
}

bool click(QPoint at)
{
    return moveMouse(at) && clickHere();
}

bool clickHere()
{
    return xdotool({"click", "1"});
}

bool key(const QString &keyName)
{
    return xdotool({"key", "--delay", "30", keyName});
}

bool mouseDown()
{
    return xdotool({"mousedown", "1"});
}

bool mouseUp()
{
    return xdotool({"mouseup", "1"});
}

bool keyDown(const QString &keyName)
{
    return xdotool({"keydown", keyName});
}

bool keyUp(const QString &keyName)
{
    return xdotool({"keyup", keyName});
}

bool typeText(const QString &text)
{
    return xdotool({"type", "--delay", "40", text});
}

QImage grabScreen(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A null area grabs the whole root window (id 0); otherwise only that rectangle.
    const QPixmap grabbed =
        area.isNull() ? screen->grabWindow(0)
                      : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
}

QList<qint64> processesOf(const QString &path)
{
    // Resolving symlinks makes the path comparable with the resolved /proc/PID/exe target; a path
    // that does not exist resolves to empty and then matches no process, since empty targets are
    // skipped.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"))
                                .symLinkTarget();
        if (!exe.isEmpty() && exe == wanted && process::isRunning(pid))
            found << pid;
    }
    return found;
}

qint64 parentProcess(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const QByteArray text = stat.readAll();
    // Skips past the last ')' and the blank after it, so field 0 is the state and field 1 the
    // parent: "42 (a b) S 7 ..." gives 7.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

QList<qint64> processesBelow(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (number)
            children[parentProcess(child)] << child;
    }
    // below grows while it is read by index, so each child's own children are appended and visited
    // in turn, and the loop ends when a pass adds nothing.
    QList<qint64> below = children.value(pid);
    for (int i = 0; i < below.size(); ++i)
        below << children.value(below.at(i));
    return below;
}

bool isRunning(qint64 pid)
{
    return process::isRunning(pid);
}

qint64 peakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression hwm(QStringLiteral("^VmHWM:\\s+(\\d+) kB"),
                                        QRegularExpression::MultilineOption);
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    // -1 when the file cannot be read or has no VmHWM line.
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

double differingShare(const QImage &a, const QImage &b, const QRect &area)
{
    // With no overlap the pictures count as wholly different (1.0), so an empty or null image
    // never passes as a match.
    const QRect inside = area & a.rect() & b.rect();
    if (inside.isEmpty())
        return 1.0;
    qint64 differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += closeColours(a.pixel(x, y), b.pixel(x, y)) ? 0 : 1;
    }
    // The product is taken in qint64 to keep large areas from overflowing int; 92160 differing
    // pixels of 1280x720 (921600) give 0.1.
    return double(differing) / (qint64(inside.width()) * inside.height());
}

double colourShare(const QImage &image, const QRect &area, QRgb colour, int tolerance)
{
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return 0.0;
    qint64 same = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            same += closeColours(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    }
    return double(same) / (qint64(inside.width()) * inside.height());
}

bool isMostlyColour(const QImage &image, const QRect &area, QRgb colour, int tolerance)
{
    // An area outside the image is false outright; otherwise at least 54 of 60 pixels, say, must
    // match.
    return !(area & image.rect()).isEmpty() && colourShare(image, area, colour, tolerance) >= 0.9;
}

} // namespace tv::test::e2e
