// Opening a book from a catalog page: the page command Operate with its cover and content list
// fetches, the page table the book window reads, and the download job of the first pages.
#include "player/catalog/frm_main.h"

#include "browser/browser.h"
#include "controls/download/bkdlcontrol.h"
#include "controls/download/fetch_when_missing.h"
#include "platform/media.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/book/frm_play.h"
#include "player/book/reading_progress.h"
#include "player/catalog/page_command.h"
#include "player/content/crypt_file.h"
#include "player/session/content_list.h"
#include "player/session/link_client.h"
#include "player/session/play_sound.h"
#include "player/session/post_request.h"
#include "player/session/program_values.h"
#include "player/shelf/shelf_files.h"

#include <QWebEnginePage>

#include <optional>

namespace tv {

namespace {

// The page table's item for either cover.
constexpr auto kCoverItem = "1:1";

} // namespace

void frmMain::Operate(const QString &index, const QString &mp3)
{
    // Events run inside the steps below (downloads, the list request, the job), so a page
    // command may start another opening meanwhile; this one then gives way to it.
    ++m_openings;
    m_pageTable.clear();
    m_extractor.isStop = false;
    m_promptPlayed = 0;
    m_downloadJob.stop_download();
    playSound(mp3, *m_bkDLControl3, *m_windowsMediaPlayer1);

    const std::optional<qint16> bookIndex = bookIndexOf(index);
    if (!bookIndex)
        return;
    m_bookIndex = *bookIndex;
    keepTitle(m_bookIndex);
    const QString scratch = Store::current().scratch() + '/';
    m_frontCover = scratch + QString::number(m_bookIndex) + "m.gif";
    m_backCover = scratch + QString::number(m_bookIndex) + "d.gif";
    downloadPic(index + "m.gif");
    downloadPic(index + "d.gif");
    sendLinkCommand(QStringLiteral("stopDownload@0@@"));
    m_downloadJob.is_stop_download = true;
    const QString url = Settings::current().clientServer() + "update_content/getContent1.jsp?index="
        + QString::number(m_bookIndex);
    if (downloadRes(url, 1))
        showBookWindow(*this, m_extractor, m_pageTable, m_progress);
}

void frmMain::keepTitle(qint16 bookIndex)
{
    // The page's link that opens this book: its text, else its picture's alternative text.
    const QString script = QStringLiteral(
        "(function () {"
        "  var pattern = /Operate\\(\\s*'?%1'?\\s*,/;"
        "  var links = document.querySelectorAll('[onclick]');"
        "  for (var i = 0; i < links.length; ++i) {"
        "    if (!pattern.test(links[i].getAttribute('onclick'))) continue;"
        "    var text = (links[i].textContent || '').trim();"
        "    var picture = links[i].querySelector('img[alt]');"
        "    if (!text && picture) text = picture.alt.trim();"
        "    return text.slice(0, %2);"
        "  }"
        "  return '';"
        "})()")
                               .arg(bookIndex)
                               .arg(shelf::kMaxTitleChars);
    const QString root = Store::current().root();
    m_webBrowser1->page()->runJavaScript(script, [root, bookIndex](const QVariant &title) {
        (void)shelf::keepTitle(root, bookIndex, title.toString());
    });
}

void frmMain::downloadPic(const QString &picname)
{
    const Store store = Store::current();
    const QString stored = store.pic() + '/' + picname;
    fetchWhenMissing(*m_bkDLControl1, stored,
                     Settings::current().downloadServer() + "images/cover_image/" + picname,
                     store.pic());
    content::cryptFile(store.scratch() + '/' + picname, stored, false);
}

bool frmMain::downloadRes(const QString &url, qint16 isExtrat)
{
    // The cache has one slot per book index the catalog can name.
    if (m_bookIndex < 0 || m_bookIndex >= static_cast<qint16>(m_contentLists.size()))
        return false;
    const quint64 opening = m_openings;
    const auto superseded = [this, opening] { return m_openings != opening; };
    QString &cached = m_contentLists[static_cast<size_t>(m_bookIndex)];
    if (cached.isEmpty()) {
        cached = removeLineBreaks(postRequest(url, QString()));
        if (superseded())
            return false;
    }
    QString &current = programValues().currentContentList;
    current = cached;
    if (current.isEmpty())
        return false;
    // Kept apart from the program-wide text, which an opening started from the events below
    // may replace.
    const QString list = current;
    const QStringList entries = list.split(u';');

    if (isExtrat == 1) {
        const QString temp = Store::current().temp() + '/';
        m_pageTable.append(QLatin1String(kCoverItem), m_frontCover);
        for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
            // A malformed entry, or a name that could leave its folder or has no base name to
            // unpack into, ends the opening.
            const QStringList fields = entrySubFields(entries.at(i));
            if (fields.size() < 3 || !isSafeFileName(fields.at(0)))
                return false;
            const QString base = resourceBaseName(fields.at(0));
            if (base.isEmpty())
                return false;
            m_pageTable.append(pageTableItem(base, fields.at(1)), temp + base + "/1.gif");
            wait::doEvents();
            if (superseded())
                return false;
        }
        m_pageTable.append(QLatin1String(kCoverItem), m_backCover);
        // The offline shelf reads the book from this list when no server answers.
        (void)shelf::keepContentList(Store::current().root(), m_bookIndex, list);
    }

    // Where the user left this book: its spread and the next come first (page k is entry
    // k - 1; the back cover has none).
    m_progress = progressOf(m_bookIndex, m_pageTable.pageCount());
    QList<qsizetype> first;
    if (const int page = m_progress.startPage(); page > 0)
        first = {page - 1, page};
    m_downloadJob.download(m_bkDLControl2, entries, isExtrat, m_promptPlayed,
                           m_windowsMediaPlayer1, first);
    // A later opening stopped this job and owns the page table and the book window now.
    if (superseded())
        return false;
    sendLinkCommand("downloadRes@@" + list + '@');
    return true;
}

book::ProgressKeeper frmMain::progressOf(qint16 bookIndex, int pageCount)
{
    // Nobody logged in: the book starts at the cover and nothing is kept.
    const Result<QString> file =
        book::progressFile(Store::current().root(), programValues().userId);
    if (!file)
        return {};
    return book::ProgressKeeper(*file, bookIndex, pageCount);
}

} // namespace tv
