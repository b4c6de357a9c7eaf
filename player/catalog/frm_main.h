#pragma once

#include "player/book/page_table.h"
#include "player/book/progress_keeper.h"
#include "player/catalog/book_download_job.h"
#include "player/content/archive_extractor.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

namespace tv {

class bkDLControl;
class frmSWF;
namespace controls { class ImageControl; }
class MediaPlayer;
class WebBrowser;
struct PageCommand;

// The catalog window: the catalog pages full-screen in an embedded browser. The pages drive
// the player through page commands in their document title. The window owns the end of the
// player's run.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // The load steps: tray icon, layout, input hooks.
    void load();

    WebBrowser *WebBrowser1() const { return m_webBrowser1; }
    MediaPlayer *WindowsMediaPlayer1() const { return m_windowsMediaPlayer1; }
    bkDLControl *bkDLControl1() const { return m_bkDLControl1; }
    bkDLControl *bkDLControl2() const { return m_bkDLControl2; }
    bkDLControl *bkDLControl3() const { return m_bkDLControl3; }
    controls::ImageControl *imgMinMove() const { return m_imgMinMove; }
    controls::ImageControl *imgCloseMove() const { return m_imgCloseMove; }

    // The page table of the opened book (book_opening.cpp builds it, the book window reads
    // it), and its two lists: resource name ":" template number, and the page picture paths.
    const book::PageTable &pageTable() const { return m_pageTable; }
    const QStringList &List1() const { return m_pageTable.List1(); }
    const QStringList &List2() const { return m_pageTable.List2(); }

    // The player's one archive extractor.
    ArchiveExtractor &extractor() { return m_extractor; }

    // Page commands.
    void Operate(const QString &index, const QString &mp3);
    void openMp3(const QString &mp3);
    void openWeb(const QString &url, const QString &mp3);
    void downloadALL();
    void OperateSWF(const QString &i, const QString &index, const QString &swfTitle,
                    const QString &url);
    void OperateIsPlay(const QString &bookNum);

    // Opening a book (book_opening.cpp). downloadRes gets the content list at url (cached per
    // book index for the run), builds the page table and runs the download job; false when
    // there is no list, an entry is malformed or a later opening took over. downloadPic makes
    // sure the enciphered picture picname is in the store's picture folder and decodes it into
    // the scratch folder.
    bool downloadRes(const QString &url, qint16 isExtrat);
    void downloadPic(const QString &picname);
    // Where the logged-in user left book bookIndex of pageCount pages (a keeper that keeps
    // nothing when nobody is logged in).
    static book::ProgressKeeper progressOf(qint16 bookIndex, int pageCount);

    // The minimise button: scratch files deleted, the launcher told to fetch on, hidden.
    void minimise();
    // The exit sequence; every step runs even when an earlier one failed. Runs once.
    void exitSequence();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layOut();
    void onTitleChanged(const QString &title);
    void run(const PageCommand &command);
    void showMinimizedChild();
    // Keeps the title the catalog page gives book bookIndex for the offline shelf, when it
    // gives one (asked of the page; kept when the answer comes).
    void keepTitle(qint16 bookIndex);

    WebBrowser *m_webBrowser1;
    QWidget *m_picture1;
    controls::ImageControl *m_imgMinMove;
    controls::ImageControl *m_imgCloseMove;
    MediaPlayer *m_windowsMediaPlayer1;
    bkDLControl *m_bkDLControl1;
    bkDLControl *m_bkDLControl2;
    bkDLControl *m_bkDLControl3;
    bool m_exited = false;
    // The animation window, kept while it is hidden by its own minimise button.
    QPointer<frmSWF> m_swf;

    ArchiveExtractor m_extractor;
    book::PageTable m_pageTable;
    tv::BookDownloadJob m_downloadJob{m_extractor};
    // The content list of each book index (0 to 100) fetched in this run; "" = ask again.
    std::array<QString, 101> m_contentLists;
    qint16 m_bookIndex = 0;
    QString m_frontCover; // the decoded covers of the book opened last
    QString m_backCover;
    qint16 m_promptPlayed = 0; // whether the download prompt played for this opening
    book::ProgressKeeper m_progress; // where the book opened last resumes
    quint64 m_openings = 0;    // counts openings: tells one that a later one took over
};

} // namespace tv
