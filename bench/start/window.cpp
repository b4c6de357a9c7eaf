// bench_start_window: the reference of bench_start, a bare QApplication with one plain QWidget
// of the login window's size, centred like it, shown as its first and only window.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    window.resize(297, 237);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
