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

namespace cl = content_list;

void frmupdate::downloadRes(const QString &url, const QString &content)
{
    bkDLControl1->CancelDownload();
    checkPath();

    QString list;
    if (!content.isEmpty())
        list = content;
    if (!url.isEmpty())
        list = SendTo(url, QStringLiteral("0"));
    if (url.isEmpty() && content.isEmpty())
        list = SendTo(m_clientServer + "/update_content/getContent1.jsp", QStringLiteral("0"));

    list = cl::removeLineBreaks(list);
    Text1->setText(list);
    if (list.isEmpty())
        return;

    for (const QString &entry : cl::entries(list)) {
        if (stopFlag == 1) {
            stopFlag = 0;
            return;
        }
        // A name that could leave the folder is passed over.
        const QString name = cl::fileName(entry);
        if (cl::isSafeFileName(name) && !QFileInfo::exists(m_store.res() + '/' + name))
            download(*bkDLControl1, m_downloadServer + "download/res/" + name,
                     m_store.res());
        wait::doEvents();
    }
}

void frmupdate::downloadOther(const QString &url, const QString &respath,
                              const QString &loaclpath)
{
    checkPath();
    const QString list = cl::removeLineBreaks(SendTo(url, QStringLiteral("0")));
    Text1->setText(list);
    if (list.isEmpty())
        return;

    // The folder comes written the original's way ("d:\toviread\sound").
    const QString folder = m_store.localPath(loaclpath);
    for (const QString &entry : cl::entries(list)) {
        if (stopFlag == 1) {
            stopFlag = 0;
            bkDLControl1->CancelDownload();
            return;
        }
        const QString name = cl::fileName(entry);
        if (cl::isSafeFileName(name)) {
            if (!QFileInfo::exists(folder))
                QDir().mkdir(folder);
            const QString address = m_downloadServer + "download/" + respath + '/' + name;
            const QFileInfo file(folder + '/' + name);
            // The download control replaces an existing file only once the new one is complete.
            if (!file.exists() || file.size() != number::leadingDigits(getFileSize(address)))
                download(*bkDLControl1, address, folder);
        }
        wait::doEvents();
    }
}

void frmupdate::downloadPic(const QString &picname)
{
    if (!QFileInfo::exists(m_store.pic() + '/' + picname))
        download(*bkDLControl1, m_downloadServer + "images/cover_image/" + picname,
                 m_store.pic());
}

void frmupdate::Timer1_Timer()
{
    Timer1.stop();
    checkPath();
    // Every element counts, the last one too; a name that could leave the folder is passed
    // over.
    for (const QString &name : smallPicList.split(u';')) {
        for (const QString &picname : {name + "m.gif", name + "d.gif"}) {
            if (cl::isSafeFileName(picname))
                downloadPic(picname);
        }
        wait::doEvents();
    }
}

} // namespace tv::launcher
