#pragma once

#include "tests/support/support.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// The desktop as a person meets it, driven from outside the programs under test: xdotool for
// windows, the mouse and the keyboard, the X root window for screenshots, /proc for processes.
namespace tv::test::e2e {

// The result of a helper program run to its end.
struct ToolRun
{
    int exitCode = -1; // -1: did not start or did not end in time
    QByteArray out;
    QByteArray err;
};

// Runs program with args and waits at most timeoutMs for it to end.
ToolRun runTool(const QString &program, const QStringList &args, int timeoutMs = 10000);

// One top-level window on the screen.
struct ScreenWindow
{
    QString id;
    QRect geometry;
};

// The visible windows of a process (by _NET_WM_PID), largest first.
QList<ScreenWindow> visibleWindows(qint64 pid);
// A window's title (WM_NAME).
QString windowName(const ScreenWindow &window);

// Mouse and keyboard through the X test extension. Without a window manager the keyboard
// follows the pointer, so key and type go to the window under the pointer.
bool moveMouse(QPoint at);
bool click(QPoint at);
bool clickHere(); // where the pointer is
bool key(const QString &keyName); // "Right", "Return", "space"
// A key held down and then let go, as two steps, for timing what the release sets off.
bool keyDown(const QString &keyName);
bool keyUp(const QString &keyName);
bool typeText(const QString &text);
// The left button pressed and let go where the pointer is, as two steps, for a press held.
bool mouseDown();
bool mouseUp();

// The whole X screen, or the part of it in area.
QImage grabScreen(const QRect &area = {});

// The processes whose program file is path (as /proc/PID/exe shows it).
QList<qint64> processesOf(const QString &path);
// A process's parent (from /proc/PID/stat), or -1 when it is gone.
qint64 parentProcess(qint64 pid);
// Every process below pid (children, their children, ...), from /proc.
QList<qint64> processesBelow(qint64 pid);
bool isRunning(qint64 pid);
// The peak resident memory of a running process in KiB (VmHWM), or -1.
qint64 peakResidentKiB(qint64 pid);

// The share of pixels in area of two pictures that differ by more than a small tolerance,
// 0.0 to 1.0.
double differingShare(const QImage &a, const QImage &b, const QRect &area);
// The share of pixels in area that are one colour (each channel within tolerance), 0.0 to 1.0.
double colourShare(const QImage &image, const QRect &area, QRgb colour, int tolerance = 24);
// Whether nine tenths of area are one colour (each channel within tolerance).
bool isMostlyColour(const QImage &image, const QRect &area, QRgb colour, int tolerance = 24);

} // namespace tv::test::e2e
