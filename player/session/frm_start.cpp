#include "player/session/frm_start.h"

#include "controls/download/bkdlcontrol.h"
#include "controls/download/fetch_when_missing.h"
#include "platform/private_file.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "player/session/delete_folder.h"

#include <QFileInfo>

namespace tv {

frmStart::frmStart(QWidget *parent) : QWidget(parent), m_download(new bkDLControl(this)) {}

QString frmStart::launcherFolder(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    const QStringList parts = arguments.first().split(QStringLiteral("::"));
    return parts.size() > 1 ? parts.at(1) : QString();
}

void frmStart::load()
{
    const Store store = Store::current();
    store.createFolders();
    // An existing scratch folder stays where it is, but not the decoded copies a run that did
    // not end cleanly left in it: no other player runs, so no window of this run uses them.
    // It is narrowed to its owner like a new one.
    if (QFileInfo::exists(store.scratch())) {
        deleteFilesIn(store.scratch());
        makePrivateFolder(store.scratch());
    } else {
        store.createScratch();
    }

    const QString download = Settings::current().downloadServer();
    fetchWhenMissing(*m_download, store.pic() + "/login.jpg",
                     download + "download/common/login.jpg", store.pic());
    fetchWhenMissing(*m_download, store.sound() + "/login.mp3",
                     download + "download/sound/" + "/login.mp3", store.sound());
    hide();
}

} // namespace tv
