#pragma once

#include "player/book/book_scale.h"
#include "player/book/page_template.h"
#include "player/book/picture_loader.h"
#include "player/book/progress_keeper.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QSlider;
class QTimer;

namespace tv {

class ArchiveExtractor;
class bkDLControl;
class MediaPlayer;

namespace controls {
class ImageControl;
class mm_checkbox;
} // namespace controls

namespace book {
class BookArea;
class MissingPage;
class PageTable;
class SpeedChooser;
} // namespace book

// The book window: one page spread of the opened book at a time inside a book frame, with a
// toolbar strip across the top. Pages turn with an animated sheet; a content page carries its
// template's hot spots, which read their part of the page aloud; auto-play narrates the hot
// spots one after another and turns the pages by itself. The window opens over the catalog
// window, reads the page table the book opening built (List1: resource name ":" template
// number, List2: page picture, one item per page including both covers) and unpacks page
// archives with the player's one extractor; the table and the extractor outlive the window.
// The progress keeper says where the book was left: the window opens there, directly, once that
// spread is unpacked (the front cover shows until then), and keeps each spread reached and each
// change of the auto-play switch.
class frmPlay : public QWidget
{
    Q_OBJECT
public:
    frmPlay(QWidget &catalog, ArchiveExtractor &extractor, const book::PageTable &pages,
            book::ProgressKeeper progress = {});
    ~frmPlay() override;

    // Page turns: to the next page (right to left) and to the previous page.
    void R2L();
    void L2R();
    // Draws one frame of a turn for the current sheet position into the book area.
    void Blting(bool Reverse);
    // Waits tSet milliseconds, letting window events run.
    void Delay(int tSet);
    // The pause after a frame of a turn whose drawing took drawingNs: 5 ms, less at a scale
    // above 1 (see frm_play_turn.cpp).
    int frameDelay(qint64 drawingNs) const;

    // Sets up the template (number sample) and the narration of the page being reached:
    // resName is the page's folder of unpacked files, objPic its picture.
    void playSample(const QString &sample, const QString &resName, const QImage &objPic);
    // Resets narration at the start of every page turn.
    void initParma();
    // Narrates the next hot spot of the page.
    void continuePlay();
    // Fetches the page archive res into the store when it is not there yet.
    void downloadRes(const QString &res);

    // The toolbar's window buttons: minimise, and close (which also forgets the minimised
    // window).
    void minimise();
    void closeBook();
    // The close routine: stops everything, tells the launcher, keeps the volume, empties the
    // scratch folder and unloads the window.
    void closeRoutine();

    // The place of the book, as kept so far.
    const book::ProgressKeeper &progress() const { return m_progress; }
    // True while the window waits for the spread it resumes at to be unpacked.
    bool resumePending() const { return m_resumePending; }

    // True once the window has been unloaded (closed in any way).
    bool isUnloaded() const { return m_unloaded; }

    // The window's values.
    qint16 currentPage() const { return m_currentPage; }
    int pageCount() const;
    qint16 narrationCounter() const { return m_narrationCounter; }
    qint16 autoPlay() const { return m_autoPlay; }
    book::PageTemplate *currentTemplate() const { return m_currentTemplate; }
    int x0() const { return m_x0; }
    int y0() const { return m_y0; }
    // The book area's scale, and where the spread is drawn in the book area (20, y0, W x H as
    // made, times the scale).
    const book::BookScale &scale() const { return m_scale; }
    QRect spread() const { return m_spread; }
    QString shownPictureFile() const { return m_shownFile; }
    const QImage &pic1() const { return m_pic1; }
    const QImage &Pic2() const { return m_pic2; }
    // The narration queue: the decoded narration files of the page in hot-spot order, the
    // next one first.
    const QStringList &List1() const { return m_list1; }

    // The controls.
    controls::ImageControl *Image1() const { return m_image[0]; }
    controls::ImageControl *Image2() const { return m_image[1]; }
    controls::ImageControl *Image3() const { return m_image[2]; }
    controls::ImageControl *Image4() const { return m_image[3]; }
    controls::ImageControl *Image5() const { return m_image[4]; }
    controls::ImageControl *Image6() const { return m_image[5]; }
    controls::ImageControl *Image7() const { return m_image7; }
    controls::ImageControl *Image8() const { return m_image8; }
    controls::ImageControl *imgMinMove() const { return m_imgMinMove; }
    controls::ImageControl *imgCloseMove() const { return m_imgCloseMove; }
    controls::mm_checkbox *mm_checkbox1() const { return m_checkbox; }
    // The narration speed buttons between the volume slider and the switch.
    book::SpeedChooser *speedChooser() const { return m_speedChooser; }
    QWidget *picToolsBar() const { return m_picToolsBar; }
    QWidget *Picture1() const { return m_picture1; }
    QWidget *Picture3() const { return m_picture3; }
    book::BookArea *Picture2() const { return m_picture2; }
    QWidget *picLeftBorder() const { return m_picLeftBorder; }
    QWidget *picRigthBorder() const { return m_picRigthBorder; }
    QLabel *page1() const { return m_page1; }
    QLineEdit *txtCallKeyUp() const { return m_txtCallKeyUp; }
    QSlider *volumeControl() const { return m_volume; }
    bkDLControl *bkDLControl1() const { return m_download; }
    // The note on a page that could not be fetched, and its fetching again.
    book::MissingPage *missingPage() const { return m_missingPage; }
    MediaPlayer *WindowsMediaPlayer1() const { return m_player; }
    QTimer *Timer1() const { return m_timer1; }
    QTimer *Timer2() const { return m_timer2; }
    QTimer *Timer3() const { return m_timer3; }
    // Template instance sample11 to sample91 by template number 1 to 9; null otherwise.
    book::PageTemplate *sample(int number) const;

signals:
    // The window has been unloaded; its owner may destroy it.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildBookArea();
    void layOut();
    // Lays the book area and what lies on it out at scale.
    void applyScale(const book::BookScale &scale);
    // The size pictures are fitted to: the spread as drawn (none at scale 1: they are
    // stretched as they are); the template's size; where the template lies in the window.
    QSize pictureSize() const;
    QSize templateSize() const;
    QPoint templatePosition() const;
    void refreshSpread(const QImage &picture);
    void onKeyUp(int key);
    void lastPage();
    void firstPage();
    void giveKeyFocus();
    void unload();

    // Page turns.
    struct PageItem
    {
        QString resName;
        QString templateNumber;
    };
    PageItem readPage(int k);
    // The scratch file every content page is decoded into.
    static QString decodedPicture();
    PageItem preparePage(int k, int delay);
    void decodePage(const PageItem &page, int delay);
    void loadPicture(QImage &buffer);
    void showTemplateAfterTurn();
    // Shows the spread the book was left at, without a turn, when its picture is unpacked.
    void resumeWhenUnpacked();
    // After a turn: notes a content page whose picture could not be fetched.
    void noteMissingPage();
    // Fetches the noted page k again and shows it when it came.
    void fetchMissingPage(int k);

    // Narration and auto-play.
    void switchClicked();
    void watchPacing();
    void startNarration();
    void onPlayStateChange(int newState);
    void extractionPass();

    QWidget &m_catalog;
    ArchiveExtractor &m_extractor;
    const book::PageTable &m_pages;

    QWidget *m_picToolsBar;
    controls::ImageControl *m_imgToolsBar;
    QWidget *m_picture1;
    QSlider *m_volume;
    MediaPlayer *m_player;
    controls::mm_checkbox *m_checkbox;
    book::SpeedChooser *m_speedChooser = nullptr;
    std::array<controls::ImageControl *, 6> m_image{};
    QWidget *m_picture3;
    controls::ImageControl *m_imgMinMove;
    controls::ImageControl *m_imgCloseMove;
    bkDLControl *m_download;
    book::BookArea *m_picture2;
    QWidget *m_picLeftBorder;
    QWidget *m_picRigthBorder;
    QLabel *m_page1;
    controls::ImageControl *m_image7;
    controls::ImageControl *m_image8;
    std::array<book::PageTemplate *, 9> m_samples{};
    QTimer *m_timer1;
    QTimer *m_timer2;
    QTimer *m_timer3;
    QLineEdit *m_txtCallKeyUp;
    book::MissingPage *m_missingPage;

    // The two source pictures of every frame.
    book::PictureLoader m_pictures;
    QImage m_pic1;
    QImage m_pic2;
    QStringList m_list1;

    qint16 m_currentPage = 0;
    QString m_currentFile;
    QString m_shownFile;
    QPointer<book::PageTemplate> m_currentTemplate;
    qint16 m_narrationCounter = 0;
    // Set while a narration that auto-play started has not ended yet.
    bool m_narrationRunning = false;
    qint16 m_autoPlay = 0;
    int m_x0 = 0;
    int m_y0 = 0;
    book::BookScale m_scale;
    QRect m_spread;
    int m_areaTop = 0;
    int m_liftBase = 0;
    // The sheet's position during a turn.
    int m_x = 0;
    // Where the sheet of the frame on screen lies; null when the book area shows anything
    // else, which the next frame then redraws whole.
    QRect m_sheetShown;
    bool m_unloaded = false;
    book::ProgressKeeper m_progress;
    // Set until the saved spread is shown or a turn makes it moot.
    bool m_resumePending = false;
};

// Creates the book window over the catalog window, shows it modally and returns once it has
// been closed (a minimised book window stays loaded until then), then destroys it.
void showBookWindow(QWidget &catalog, ArchiveExtractor &extractor, const book::PageTable &pages,
                    book::ProgressKeeper progress = {});

} // namespace tv
