// toviread: the launcher. Installs and starts the player, then stays without a window as the
// player's link partner and background downloader until it is ended from outside.
#include "launcher/frmupdate.h"
#include "platform/settings.h"
#include "platform/termination.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The configuration may lie beside the launcher.
    tv::Settings::setLauncherDir(QCoreApplication::applicationDirPath());

    tv::launcher::frmupdate form;
    // Ended from outside (the player's close asks first), it leaves no lock or link behind.
    bool asked = false;
    tv::termination::onRequest([&form, &asked] {
        asked = true;
        form.quit();
    });
    if (!form.startUp() || asked)
        return 0;
    return app.exec();
}
