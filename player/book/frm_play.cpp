// The book window itself: its controls and layout, the toolbar, the keys, the volume file,
// fetching a page archive on demand, minimising and closing. Page turns live in
// frm_play_turn.cpp, narration and auto-play in frm_play_narration.cpp.
#include "player/book/frm_play.h"

#include "controls/download/bkdlcontrol.h"
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "platform/media.h"
#include "platform/modal.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/twips.h"
#include "platform/wait.h"
#include "player/book/book_area.h"
#include "player/book/hand_cursor.h"
#include "player/book/missing_page.h"
#include "player/book/page_table.h"
#include "player/book/page_template.h"
#include "player/book/page_turn.h"
#include "player/book/picture_loader.h"
#include "player/book/speed_chooser.h"
#include "player/book/speed_file.h"
#include "player/book/volume_file.h"
#include "player/content/archive_extractor.h"
#include "player/content/crypt_file.h"
#include "player/session/child_mode.h"
#include "player/session/content_list.h"
#include "player/session/delete_folder.h"
#include "player/session/link_client.h"
#include "player/session/program_values.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <utility>

namespace tv {

namespace {

// The strip's height. layOut passes it to BookScale::toFit so the board fits below the strip.
constexpr int kToolbarHeight = 39;
// The toolbar picture is three pixels taller than its 39-pixel parent strip, so its bottom rows
// are clipped.
constexpr int kToolbarPictureHeight = 42;
// The box holding the volume slider, which fills it.
constexpr QRect kPicture1{6, 6, 99, 29};
constexpr QPoint kSpeedPosition{112, 9};
constexpr QPoint kSwitchPosition{202, 8};
// First page, last page, previous page, next page, the unused button, the hidden close button.
constexpr std::array<QRect, 6> kToolbarButtons{
    QRect{562, 10, 62, 21}, QRect{490, 10, 62, 21}, QRect{418, 10, 62, 21},
    QRect{344, 10, 62, 21}, QRect{272, 10, 62, 21}, QRect{920, 6, 78, 24},
};
// Index i of this table goes with index i of kToolbarButtons. buildToolbar wires Image1 to R2L,
// Image2 to L2R, Image3 to lastPage and Image4 to firstPage, and wires the hidden sixth button to
// closeRoutine.
constexpr std::array<const char *, 6> kToolbarArtwork{
    "book_next_page", "book_previous_page", "book_last_page",
    "book_first_page", "book_blank_button", "book_close_button",
};
constexpr QSize kPicture3Size{41, 15};
constexpr int kPicture3Top = 2;
constexpr QSize kDownloadSize{123, 15};
constexpr int kDownloadTop = 44;
// The book area's top before the first layOut, as at scale 1. layOut replaces it with
// BookScale::areaTop.
constexpr int kBookAreaTop = -80;
// The book frame: the page opening lies 17 pixels above its bottom edge.
constexpr int kFrameBottomMargin = 17;
// These rectangles are in layout coordinates within the frame. applyScale maps each one through
// BookScale::rect.
constexpr QRect kLeftBorder{0, 252, 21, 581};
constexpr QRect kRightBorder{952, 250, 21, 581};
constexpr QRect kPage1{870, 258, 87, 33};
constexpr QRect kImage7{22, 248, 407, 579};
constexpr QRect kImage8{562, 250, 391, 579};
// Timer3 runs the extraction pass every 200 ms. Timers 1 and 2 share the 2-second interval.
constexpr int kExtractionIntervalMs = 200;
constexpr int kPacingIntervalMs = 2000;
constexpr auto kSwitchOff = "自动播放: 关";

// Without autoFillBackground, the palette's Window colour would not be painted behind the widget.
void fillBlack(QWidget &widget)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget.setPalette(palette);
}

// A black child at its layout geometry. applyScale later replaces that geometry with the scaled
// one.
QWidget *blackBox(QWidget *parent, const QRect &geometry)
{
    auto *box = new QWidget(parent);
    box->setGeometry(geometry);
    fillBlack(*box);
    return box;
}

// The timer is created stopped. The constructor starts only timer3.
QTimer *makeTimer(QObject *parent, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(interval);
    return timer;
}

} // namespace

// A resume is pending only for a content page: start page 0 (the front cover) and pageCount − 1
// (the last page) show directly. With 10 pages, start page 9 gives false and start page 4 gives
// true.
frmPlay::frmPlay(QWidget &catalog, ArchiveExtractor &extractor, const book::PageTable &pages,
                 book::ProgressKeeper progress)
    : QWidget(&catalog, Qt::Window | Qt::FramelessWindowHint),
      m_catalog(catalog),
      m_extractor(extractor),
      m_pages(pages),
      m_picToolsBar(new QWidget(this)),
      m_imgToolsBar(new controls::ImageControl(m_picToolsBar)),
      m_picture1(new QWidget(m_picToolsBar)),
      m_volume(new QSlider(Qt::Horizontal, m_picture1)),
      m_player(new MediaPlayer(this)),
      m_checkbox(new controls::mm_checkbox(m_picToolsBar)),
      m_picture3(new QWidget(m_picToolsBar)),
      m_imgMinMove(new controls::ImageControl(m_picture3)),
      m_imgCloseMove(new controls::ImageControl(m_picture3)),
      m_download(new bkDLControl(this)),
      m_picture2(new book::BookArea(this)),
      m_picLeftBorder(blackBox(m_picture2, kLeftBorder)),
      m_picRigthBorder(blackBox(m_picture2, kRightBorder)),
      m_page1(new QLabel(m_picture2)),
      m_image7(new controls::ImageControl(m_picture2)),
      m_image8(new controls::ImageControl(m_picture2)),
      m_timer1(makeTimer(this, kPacingIntervalMs)),
      m_timer2(makeTimer(this, kPacingIntervalMs)),
      m_timer3(makeTimer(this, kExtractionIntervalMs)),
      m_txtCallKeyUp(new QLineEdit(this)),
      m_missingPage(new book::MissingPage(*this)),
      m_progress(std::move(progress)),
      m_resumePending(m_progress.startPage() > 0 && m_progress.startPage() < pages.pageCount() - 1)
{
    setWindowTitle(QStringLiteral("toviread"));
    fillBlack(*this);
    setMouseTracking(true);

    buildBookArea();
    // One hidden PageTemplate per slot of m_samples, numbered from 1 and stored at number − 1, the
    // index sample(number) reads back. A template's own nextPage and previousPage signals turn the
    // page like the toolbar buttons do.
    for (int number = 1; number <= int(m_samples.size()); ++number) {
        auto *sample = new book::PageTemplate(number, *m_player, this);
        sample->hide();
        connect(sample, &book::PageTemplate::nextPage, this, &frmPlay::R2L);
        connect(sample, &book::PageTemplate::previousPage, this, &frmPlay::L2R);
        m_samples[size_t(number - 1)] = sample;
    }
    buildToolbar();

    // The line edit sits off-screen and takes the keyboard focus through giveKeyFocus, so that key
    // releases reach eventFilter. A length of one keeps typed keys from piling up text.
    m_txtCallKeyUp->setGeometry(-100, -100, 20, 20);
    m_txtCallKeyUp->setMaxLength(1);
    m_txtCallKeyUp->installEventFilter(this);

    connect(m_timer1, &QTimer::timeout, this, &frmPlay::startNarration);
    connect(m_timer2, &QTimer::timeout, this, &frmPlay::watchPacing);
    connect(m_timer3, &QTimer::timeout, this, &frmPlay::extractionPass);
    connect(m_player, &MediaPlayer::playStateChange, this, &frmPlay::onPlayStateChange);
    connect(m_missingPage, &book::MissingPage::retry, this, &frmPlay::fetchMissingPage);
    // Only the extraction pass starts now. Timers 1 and 2 are started elsewhere.
    m_timer3->start();

    // Loading: the front cover, narration from the start, both source buffers empty (as
    // the members start).
    m_shownFile = decodedPicture();

    // The window covers the whole screen the catalog window is on. If that screen is not known,
    // the geometry is left as it is.
    if (const QScreen *screen = catalog.screen())
        setGeometry(screen->geometry());
    installChildMode(*this, {m_imgMinMove, m_imgCloseMove});
}

// Destroyed with the catalog window or after unloading; the timers and the media player go
// with the window.
frmPlay::~frmPlay() = default;

// applyScale runs here even though a default BookScale equals m_scale, because m_spread is still
// null and that bypasses its early return.
void frmPlay::buildBookArea()
{
    m_areaTop = kBookAreaTop;
    m_picture2->move(0, m_areaTop);
    applyScale({});
    m_picRigthBorder->hide();
    // Clicking the left page turns back, and clicking the right page turns forward. Mouse movement
    // over the book hands the keyboard focus back to the hidden line edit.
    connect(m_image7, &controls::ImageControl::clicked, this, &frmPlay::L2R);
    connect(m_image8, &controls::ImageControl::clicked, this, &frmPlay::R2L);
    connect(m_picture2, &book::BookArea::mouseMoved, this, &frmPlay::giveKeyFocus);
}

void frmPlay::buildToolbar()
{
    // Provisional: width() may not be final yet, and layOut sets the strip's real width.
    m_picToolsBar->setGeometry(0, 0, width(), kToolbarHeight);
    m_imgToolsBar->setArtwork(QStringLiteral("book_toolbar"));

    m_picture1->setGeometry(kPicture1);
    m_volume->setGeometry(0, 0, kPicture1.width(), kPicture1.height());
    m_volume->setRange(0, 100);
    m_volume->setToolTip(QStringLiteral("音量"));
    m_volume->setFocusPolicy(Qt::NoFocus);
    // Slider moves go straight to the player's volume.
    connect(m_volume, &QSlider::valueChanged, m_player, &MediaPlayer::setVolume);

    // The narration speed, as this user chose it last, for narration and hot spots alike.
    m_speedChooser = new book::SpeedChooser(m_picToolsBar);
    m_speedChooser->move(kSpeedPosition);
    const QString speedFile = book::speedFileOf(m_progress.path());
    // The player's rate follows the restored speed at once. Later choices change the rate and are
    // written back, but only when a speed file name exists, and a failed write is ignored.
    m_speedChooser->setSpeed(book::readSpeed(speedFile));
    m_player->setPlaybackRate(book::rateOf(m_speedChooser->speed()));
    connect(m_speedChooser, &book::SpeedChooser::speedChosen, this,
            [this, speedFile](book::NarrationSpeed speed) {
                m_player->setPlaybackRate(book::rateOf(speed));
                if (!speedFile.isEmpty())
                    (void)book::writeSpeed(speedFile, speed);
            });

    m_checkbox->setSmall(true);
    m_checkbox->setCaption(QString::fromUtf8(kSwitchOff));
    m_checkbox->move(kSwitchPosition);
    m_checkbox->setFocusPolicy(Qt::NoFocus);
    connect(m_checkbox, &controls::mm_checkbox::Click, this, &frmPlay::switchClicked);

    const QCursor hand = book::handCursor();
    // Builds the six buttons from the two tables, each with the hand cursor.
    for (size_t i = 0; i < m_image.size(); ++i) {
        auto *button = new controls::ImageControl(m_picToolsBar);
        button->setGeometry(kToolbarButtons[i]);
        button->setArtwork(QString::fromLatin1(kToolbarArtwork[i]));
        button->setCursor(hand);
        m_image[i] = button;
    }
    // Image5 and Image6 are created and laid out but never shown. Image6 stays wired to
    // closeRoutine.
    Image5()->hide();
    Image6()->hide();
    connect(Image1(), &controls::ImageControl::clicked, this, &frmPlay::R2L);
    connect(Image2(), &controls::ImageControl::clicked, this, &frmPlay::L2R);
    connect(Image3(), &controls::ImageControl::clicked, this, &frmPlay::lastPage);
    connect(Image4(), &controls::ImageControl::clicked, this, &frmPlay::firstPage);
    connect(Image6(), &controls::ImageControl::clicked, this, &frmPlay::closeRoutine);

    // The corner box holds minimise and close, each 20 pixels wide, side by side. Its event filter
    // hands the key focus back on mouse movement.
    m_picture3->resize(kPicture3Size);
    m_picture3->setMouseTracking(true);
    m_picture3->installEventFilter(this);
    m_imgMinMove->setGeometry(0, 0, 20, 14);
    m_imgMinMove->setArtwork(QStringLiteral("button_min"));
    m_imgMinMove->setToolTip(QStringLiteral("最小化"));
    m_imgCloseMove->setGeometry(20, 0, 20, 14);
    m_imgCloseMove->setArtwork(QStringLiteral("button_close"));
    m_imgCloseMove->setToolTip(QStringLiteral("关闭电子书"));
    connect(m_imgMinMove, &controls::ImageControl::clicked, this, &frmPlay::minimise);
    connect(m_imgCloseMove, &controls::ImageControl::clicked, this, &frmPlay::closeBook);

    m_download->resize(kDownloadSize);
    m_download->hide();
    // The book area was created after the strip and would otherwise stack above it. The download
    // control goes on top of both.
    m_picToolsBar->raise();
    m_download->raise();
}

int frmPlay::pageCount() const
{
    return m_pages.pageCount();
}

// Numbers outside 1..size give null. For example, 0 gives null, not the first template.
book::PageTemplate *frmPlay::sample(int number) const
{
    if (number < 1 || number > int(m_samples.size()))
        return nullptr;
    return m_samples[size_t(number - 1)];
}

// Every resize, including maximising, lays the window out again.
void frmPlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void frmPlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Laid out by now; decoding runs events, so not inside the show itself.
    if (m_resumePending)
        QTimer::singleShot(0, this, &frmPlay::resumeWhenUnpacked);
}

// Does nothing once a turn has cleared the pending flag or the window is unloaded. The stored
// picture is decoded into decodedPicture(). The flag and the unloaded state are checked again
// afterwards, because decoding runs events. Both picture buffers then hold the page, the page
// number shows k, and the page's template plays. A stored auto-play choice ticks the switch and
// runs the same action as a click.
void frmPlay::resumeWhenUnpacked()
{
    if (!m_resumePending || m_unloaded)
        return;
    const int k = m_progress.startPage();
    const book::PageTable::Page page = m_pages.page(k);
    const QString stored = Store::current().localPath(page.picture);
    if (!QFileInfo::exists(stored))
        return; // the extraction pass tries again
    QFile::remove(decodedPicture());
    content::cryptFile(decodedPicture(), stored, false);
    // Decoding ran events: a turn started meanwhile has the say.
    if (!m_resumePending || m_unloaded)
        return;
    m_resumePending = false;
    m_currentPage = qint16(k);
    m_currentFile = stored;
    m_shownFile = decodedPicture();
    loadPicture(m_pic1);
    m_pic2 = m_pic1;
    m_page1->setText(QString::number(k));
    m_page1->show();
    playSample(page.templateNumber, page.resName, m_pic1);
    refreshSpread(m_pic1);
    showTemplateAfterTurn();
    if (m_progress.startAutoPlay()) {
        m_checkbox->setChecked(true);
        switchClicked();
    }
}

// Returns early only when the scale is unchanged and the spread was already computed. Otherwise
// every part of the book area is mapped from its layout rectangle to the drawn one.
void frmPlay::applyScale(const book::BookScale &scale)
{
    if (scale == m_scale && !m_spread.isNull())
        return;
    m_scale = scale;
    m_picture2->setScale(scale);
    // The page opening's top in layout coordinates: the frame's height, 848, less the page height
    // and the 17-pixel bottom margin.
    const int y0 = book::BookArea::kFrameSize.height() - book::kPageHeight - kFrameBottomMargin;
    m_spread = scale.rect(QRect(book::kPageLeft, y0, book::kPageWidth, book::kPageHeight));
    m_picLeftBorder->setGeometry(scale.rect(kLeftBorder));
    m_picRigthBorder->setGeometry(scale.rect(kRightBorder));
    m_page1->setGeometry(scale.rect(kPage1));
    book::stylePageNumber(*m_page1, scale.factor());
    m_image7->setGeometry(scale.rect(kImage7));
    m_image8->setGeometry(scale.rect(kImage8));
    for (book::PageTemplate *sample : m_samples) {
        if (sample)
            sample->setScale(scale);
    }
    // The page's template follows the spread it lies on.
    if (m_currentTemplate)
        m_currentTemplate->setGeometry(QRect(m_currentTemplate->pos(), templateSize()));
}

// At scale 1 an empty size is handed to picture loading and fitting. Scaled up, they get the drawn
// spread's size.
QSize frmPlay::pictureSize() const
{
    return m_scale.isOne() ? QSize() : m_spread.size();
}

QSize frmPlay::templateSize() const
{
    // The spread, one pixel less in height.
    return m_spread.size() - QSize(0, 1);
}

// The spread's on-screen top-left corner. It matches where layOut moves the book area, with the
// spread at x0 + 1.
QPoint frmPlay::templatePosition() const
{
    return {m_x0 + 1, m_areaTop + m_y0};
}

void frmPlay::layOut()
{
    applyScale(book::BookScale::toFit(size(), kToolbarHeight));
    // Centres the spread horizontally. For example, a window 1280 wide with a spread 780 wide
    // gives x0 = 250.
    m_x0 = book::roundEven((width() - m_spread.width()) / 2.0);
    m_y0 = m_spread.top();
    m_areaTop = m_scale.areaTop(height());
    // The spread lies at x0 + 1 on screen.
    m_picture2->move(m_x0 + 1 - m_spread.left(), m_areaTop);
    if (m_currentTemplate)
        m_currentTemplate->move(templatePosition());

    // The page shown: a cover loads directly; a content page's stored picture is enciphered,
    // so pic1 keeps the decoded picture it holds (fitted anew when the spread's size changed).
    if (m_currentPage >= 0 && m_currentPage < pageCount()) {
        // The page is looked up in List2 by m_currentPage, which is checked against pageCount()
        // first.
        const QImage picture = m_pictures.load(
            Store::current().localPath(m_pages.List2().at(m_currentPage)), pictureSize());
        if (!picture.isNull())
            m_pic1 = picture;
        else
            m_pic1 = book::fitted(m_pic1, pictureSize());
    }
    // The second buffer is dropped on every layout, so only pic1 is kept across a resize.
    m_pic2 = QImage();

    // The strip reaches beyond the screen's right edge whatever the window's size.
    const QScreen *screen = this->screen();
    // The screen's pixel width is multiplied by kTwipsPerPixel and then used as a pixel width.
    const int stripWidth = (screen ? screen->size().width() : width()) * kTwipsPerPixel - 10;
    m_picToolsBar->setGeometry(0, 0, stripWidth, kToolbarHeight);
    m_imgToolsBar->setGeometry(0, 0, stripWidth, kToolbarPictureHeight);
    // The minimise and close box sits flush with the right edge, 2 pixels down. The download
    // control sits 10 pixels in from the right, below the strip.
    m_picture3->move(width() - m_picture3->width(), kPicture3Top);
    m_download->move(width() - m_download->width() - 10, kDownloadTop);

    refreshSpread(m_pic1);
    // The lift base depends on the spread's width, so it is recomputed after every scale change.
    m_liftBase = book::liftBase(m_spread.width());
    giveKeyFocus();

    // Every layout reloads the volume from vol.txt under the store's root. The slider then shows
    // whatever volume the player actually took.
    const int volume = book::readVolume(Store::current().root() + QStringLiteral("/vol.txt"));
    m_player->setVolume(volume);
    m_volume->setValue(m_player->volume());
}

// Redraws the surface from the bare frame, with the picture in the spread. Clearing m_sheetShown
// records that no part of a turn is on screen any more.
void frmPlay::refreshSpread(const QImage &picture)
{
    book::drawSpread(m_picture2->surface(), m_picture2->background(), picture, m_spread);
    m_sheetShown = QRect();
    m_picture2->update();
}

void frmPlay::giveKeyFocus()
{
    m_txtCallKeyUp->setFocus();
}

void frmPlay::mouseMoveEvent(QMouseEvent *event)
{
    giveKeyFocus();
    QWidget::mouseMoveEvent(event);
}

// Only non-repeated key releases count, so holding an arrow key turns one page. The event is
// always passed on.
bool frmPlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtCallKeyUp && event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            onKeyUp(key->key());
    } else if (watched == m_picture3 && event->type() == QEvent::MouseMove) {
        giveKeyFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void frmPlay::onKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Left: L2R(); break;
    case Qt::Key_Right: R2L(); break;
    // Space works the auto-play switch as a click on it does.
    case Qt::Key_Space:
        m_checkbox->setChecked(!m_checkbox->isChecked());
        switchClicked();
        break;
    default: break;
    }
}

// When not already on the last page, it sets the current page to the one before it, pageCount − 2
// (8 of 10 pages), and then turns once with R2L. The left border is hidden after that turn.
void frmPlay::lastPage()
{
    m_page1->hide();
    if (m_currentTemplate)
        m_currentTemplate->hide();
    if (m_currentPage != pageCount() - 1) {
        m_currentPage = qint16(pageCount() - 2);
        R2L();
        m_picLeftBorder->hide();
    }
}

// The mirror of lastPage: page 1 and then L2R. The right border is hidden after the turn.
void frmPlay::firstPage()
{
    m_page1->hide();
    if (m_currentTemplate)
        m_currentTemplate->hide();
    if (m_currentPage != 0) {
        m_currentPage = 1;
        L2R();
        m_picRigthBorder->hide();
    }
}

// Runs pending events first. Names failing isSafeFileName are skipped, and so are files already in
// the res folder. The download control is visible only while BeginDownload runs.
void frmPlay::downloadRes(const QString &res)
{
    wait::doEvents();
    if (!isSafeFileName(res))
        return;
    const Store store = Store::current();
    if (QFileInfo::exists(store.res() + QLatin1Char('/') + res))
        return;
    m_download->show();
    m_download->setFileURL(Settings::current().downloadServer() + QStringLiteral("download/res/")
                           + res);
    m_download->setSaveFilePath(store.res() + QLatin1Char('/'));
    m_download->BeginDownload(true);
    m_download->hide();
}

// The notice is shown only for a content page whose stored file is missing. It is placed over the
// spread, translated into window coordinates by the book area's position. Covers and present files
// clear it instead.
void frmPlay::noteMissingPage()
{
    const bool content = m_currentPage > 0 && m_currentPage < pageCount() - 1;
    if (!content || QFileInfo::exists(m_currentFile)) {
        m_missingPage->clear();
        return;
    }
    m_missingPage->show(m_currentPage, m_spread.translated(m_picture2->pos()));
}

// Acts only while the notice still waits for the current page k. The QPointer detects the window
// being destroyed while the download runs events. The archive is resName plus ".tovi", extracted
// only if the window survived. A page still missing after extraction counts as a failed try.
// Otherwise it is decoded and shown as resumeWhenUnpacked does.
void frmPlay::fetchMissingPage(int k)
{
    if (m_unloaded || k != m_currentPage || !m_missingPage->isWaitingFor(k))
        return;
    const QPointer<frmPlay> self(this);
    const QString archive = readPage(k).resName + QStringLiteral(".tovi");
    downloadRes(archive);
    if (self)
        m_extractor.unRAR(archive);
    // Fetching ran events: a turn or the close meanwhile has the say.
    if (!self || m_unloaded || k != m_currentPage || !m_missingPage->isWaitingFor(k))
        return;
    const PageItem page = readPage(k);
    if (!QFileInfo::exists(m_currentFile)) {
        m_missingPage->tryFailed();
        return;
    }
    m_shownFile = decodedPicture();
    QFile::remove(m_shownFile);
    content::cryptFile(m_shownFile, m_currentFile, false);
    // Decoding ran events too, so every guard is checked once more before the picture is shown.
    if (!self || m_unloaded || k != m_currentPage || !m_missingPage->isWaitingFor(k))
        return;
    m_missingPage->clear();
    loadPicture(m_pic1);
    m_pic2 = m_pic1;
    playSample(page.templateNumber, page.resName, m_pic1);
    refreshSpread(m_pic1);
    showTemplateAfterTurn();
}

// Minimising hides the window but keeps it loaded and records it as the minimised child. The
// catalog window is hidden and minimised with it.
void frmPlay::minimise()
{
    hide();
    programValues().minimizedChild = this;
    m_catalog.hide();
    m_catalog.setWindowState(m_catalog.windowState() | Qt::WindowMinimized);
}

void frmPlay::closeBook()
{
    programValues().minimizedChild = nullptr;
    closeRoutine();
}

void frmPlay::closeRoutine()
{
    m_autoPlay = 0;
    m_extractor.isStop = true;
    m_player->close();
    sendLinkCommand(QStringLiteral("stopDownload@1@@"));
    const Store store = Store::current();
    book::writeVolume(store.root() + QStringLiteral("/vol.txt"), m_player->volume());
    if (!QDir(store.scratch()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        deleteFilesIn(store.scratch());
    unload();
    m_catalog.setWindowState(m_catalog.windowState() & ~Qt::WindowMinimized);
}

void frmPlay::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
}

// A second call returns at once, so the close button, the close routine and a close event can all
// lead here. The unloaded signal ends the wait in showBookWindow.
void frmPlay::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_autoPlay = 0;
    m_currentTemplate = nullptr;
    m_extractor.isStop = true;
    // Unloading ends the window's timers and its media player with it.
    m_timer1->stop();
    m_timer2->stop();
    m_timer3->stop();
    m_missingPage->clear();
    m_player->close();
    if (programValues().minimizedChild == this)
        programValues().minimizedChild = nullptr;
    hide();
    emit unloaded();
}

// The QPointer notices a window destroyed during the modal run. If the window was only minimised,
// a nested event loop waits until it is unloaded or destroyed. Deleting a null QPointer does
// nothing.
void showBookWindow(QWidget &catalog, ArchiveExtractor &extractor, const book::PageTable &pages,
                    book::ProgressKeeper progress)
{
    QPointer<frmPlay> window = new frmPlay(catalog, extractor, pages, std::move(progress));
    window->setWindowState(Qt::WindowMaximized);
    showModal(window);
    // Hidden by its own minimise button the window stays loaded: the catalog window shows
    // it again when it is restored, and the close routine ends it there.
    if (window && !window->isUnloaded()) {
        QEventLoop loop;
        QObject::connect(window, &frmPlay::unloaded, &loop, &QEventLoop::quit);
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    delete window;
}

} // namespace tv
