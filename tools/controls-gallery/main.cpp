// The controls gallery: shows every custom-drawn control in its states.
// With --screenshot FILE it saves a picture of the window and ends.
#include "tools/controls-gallery/gallery_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("toviread-controls-gallery"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the custom-drawn controls."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window as a picture and end."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    tv::tools::GalleryWindow window;
    window.show();
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(0, &window, [&window, file] {
            QApplication::exit(window.grab().save(file) ? 0 : 1);
        });
    }
    return app.exec();
}
