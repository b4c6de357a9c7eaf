// toviread: the launcher. Installs and starts the player, then stays without a window as the
// player's link partner and background downloader until it is ended from outside.
#include "launcher/frmupdate.h"
#include "platform/settings.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The configuration may lie beside the launcher.
    tv::Settings::setLauncherDir(QCoreApplication::applicationDirPath());

    tv::launcher::frmupdate form;
    if (!form.startUp())
        return 0;
    return app.exec();
}
