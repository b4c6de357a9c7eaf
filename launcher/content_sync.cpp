// Background content sync: resource lists, other lists and the cover pictures, worked off one
// file at a time with the window's download control while the player runs.
#include "launcher/frmupdate.h"

#include "controls/download/bkdlcontrol.h"
#include "launcher/download.h"
#include "launcher/requests.h"
#include "platform/number.h"
#include "platform/wait.h"
#include "player/session/content_list.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace tv::launcher {


namespace {

// The local folder a "downloadOther" names, or "" when it is not a folder below the store
// root: the root itself holds the programs, and nothing outside the store is the launcher's
// to fill. The part of the path that exists is checked with its symbolic links resolved.
QString folderInStore(const Store &store, const QString &windowsPath)
{
    const QString root = QDir::cleanPath(store.root());
    const QString folder = QDir::cleanPath(store.localPath(windowsPath));
    if (!folder.startsWith(root + '/'))
        return {};
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isSymLink())
        existing = QFileInfo(existing.path());
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString real = existing.canonicalFilePath(); // "" for a dangling link
    if (realRoot.isEmpty() || real.isEmpty())
        return {};
    const bool below = real.startsWith(realRoot + '/');
    // A missing folder is made in the deepest existing one, which may be the root.
    const bool madeBelow = existing.filePath() != folder && real == realRoot;
    return below || madeBelow ? folder : QString();
}

} // namespace

void frmupdate::downloadRes(const QString &url, const QString &content)
{
    m_bkDLControl1->CancelDownload();
    checkPath();

    QString list;
    if (!content.isEmpty())
        list = content;
    if (!url.isEmpty())
        list = SendTo(url, QStringLiteral("0"));
    if (url.isEmpty() && content.isEmpty())
        list = SendTo(m_clientServer + "/update_content/getContent1.jsp", QStringLiteral("0"));

    list = removeLineBreaks(list);
    m_text1->setText(list);
    if (list.isEmpty())
        return;

    for (const QString &entry : contentListEntries(list)) {
        if (takeStop())
            return;
        // A name that could leave the folder is passed over.
        const QString name = entryFileName(entry);
        if (isSafeFileName(name) && !QFileInfo::exists(m_store.res() + '/' + name))
            download(*m_bkDLControl1, m_downloadServer + "download/res/" + name,
                     m_store.res());
        wait::doEvents();
    }
}

void frmupdate::downloadOther(const QString &url, const QString &respath,
                              const QString &localPath)
{
    checkPath();
    // The folder comes written the original's way ("d:\toviread\sound"); a folder outside the
    // store is refused before anything is asked for.
    const QString folder = folderInStore(m_store, localPath);
    if (folder.isEmpty())
        return;
    const QString list = removeLineBreaks(SendTo(url, QStringLiteral("0")));
    m_text1->setText(list);
    if (list.isEmpty())
        return;

    for (const QString &entry : contentListEntries(list)) {
        if (takeStop()) {
            m_bkDLControl1->CancelDownload();
            return;
        }
        const QString name = entryFileName(entry);
        if (isSafeFileName(name)) {
            if (!QFileInfo::exists(folder))
                QDir().mkdir(folder);
            const QString address = m_downloadServer + "download/" + respath + '/' + name;
            const QFileInfo file(folder + '/' + name);
            // The download control replaces an existing file only once the new one is complete.
            if (!file.exists() || file.size() != number::leadingDigits(getFileSize(address)))
                download(*m_bkDLControl1, address, folder);
        }
        wait::doEvents();
    }
}

bool frmupdate::takeStop()
{
    if (m_stopFlag != 1)
        return false;
    m_stopFlag = 0;
    return true;
}

void frmupdate::downloadPic(const QString &picname)
{
    if (!QFileInfo::exists(m_store.pic() + '/' + picname))
        download(*m_bkDLControl1, m_downloadServer + "images/cover_image/" + picname,
                 m_store.pic());
}

void frmupdate::fetchCovers()
{
    m_timer1.stop();
    checkPath();
    // Every element counts, the last one too; a name that could leave the folder is passed
    // over.
    for (const QString &name : m_smallPicList.split(u';')) {
        for (const QString &picname : {name + "m.gif", name + "d.gif"}) {
            if (isSafeFileName(picname))
                downloadPic(picname);
        }
        wait::doEvents();
    }
}

} // namespace tv::launcher
