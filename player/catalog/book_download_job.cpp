/*
 * Drives the foreground downloads of one book opening. download walks the resume entries first and
 * then the first three entries of the list. fetch starts a bkDLControl download for each archive
 * missing from the store's res folder. is_stop_download gates every fetch, so stop_download called
 * by a newer opening ends the walk at its next entry. The prompt flag g_isRead belongs to the
 * caller, which resets it for each opening.
 */
#include "player/catalog/book_download_job.h"

#include "controls/download/bkdlcontrol.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/content/archive_extractor.h"
#include "player/session/content_list.h"
#include "player/session/play_sound.h"

#include <QFileInfo>

namespace tv {

namespace {

// Entries fetched in the foreground, and of those the ones unpacked at once.
constexpr qsizetype kForegroundEntries = 3;
constexpr qsizetype kUnpackedEntries = 2;

} // namespace

void BookDownloadJob::stop_download()
{
    is_stop_download = false;
}

bool BookDownloadJob::fetch(bkDLControl *bkdownload, const QString &name, qint16 isExtrat,
                            qint16 &g_isRead, MediaPlayer *wmp)
{
    // Stopped, or a name that could leave the store's folder.
    if (!is_stop_download || !isSafeFileName(name))
        return false;
    const Store store = Store::current();
    if (!QFileInfo::exists(store.res() + '/' + name)) {
        if (isExtrat == 1 && g_isRead == 0) {
            playSound(QLatin1String(kPromptSound), *bkdownload, *wmp);
            g_isRead = 1;
            bkdownload->setVisible(true);
        }
        is_stop_download = true;
        bkdownload->setFileURL(Settings::current().downloadServer() + "download/res/" + name);
        bkdownload->setSaveFilePath(store.res() + '/');
        bkdownload->BeginDownload(true);
    }
    return true;
}

bool BookDownloadJob::download(bkDLControl *bkdownload, const QStringList &ary, qint16 isExtrat,
                               qint16 &g_isRead, MediaPlayer *wmp, const QList<qsizetype> &first)
{
    bool completed = true;
    // The entries the book resumes at come first, fetched and unpacked.
    for (const qsizetype i : first) {
        // This bound matches the walk below: the last element of ary is never fetched.
        if (i < 0 || i + 1 >= ary.size())
            continue;
        const QString name = entryFileName(ary.at(i));
        if (!fetch(bkdownload, name, isExtrat, g_isRead, wmp)) {
            // A failure among the resume entries hides the bar and skips the walk entirely.
            bkdownload->setVisible(false);
            return false;
        }
        if (isExtrat == 1)
            m_extractor.unRAR(name);
        wait::doEvents();
    }
    for (qsizetype i = 0; i + 1 < ary.size(); ++i) {
        const QString name = entryFileName(ary.at(i));
        if (!fetch(bkdownload, name, isExtrat, g_isRead, wmp)) {
            completed = false;
            break;
        }
        // Only entries 0 and 1 are unpacked here, while entry 2 is only fetched. With five
        // elements in ary, the walk handles entries 0, 1 and 2 and stops at i == 2.
        if (isExtrat == 1 && i < kUnpackedEntries)
            m_extractor.unRAR(name);
        if (i == kForegroundEntries - 1)
            break;
        wait::doEvents();
    }
    bkdownload->setVisible(false);
    return completed;
}

} // namespace tv
