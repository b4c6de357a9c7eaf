/*
 * A frameless, maximised window that plays a sequence of encrypted Flash animations from a play
 * list. The constructor builds a player area, a bottom bar with a seek slider and tool buttons,
 * and a corner holding minimise and close. load then starts timer1, whose first tick loads the
 * list and plays the current entry. playSWF fetches a missing file, decrypts it to one fixed plain
 * file and gives it to a fresh ShockwaveFlash control. timer2 then polls frames to move the slider
 * and advance at the end. The position in the list lives in programValues, shared with the rest of
 * the program.
 */
#include "player/animation/frm_swf.h"

#include "art/artwork.h"
#include "controls/cpv_slider.h"
#include "controls/download/bkdlcontrol.h"
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "flash/ruffle_folder.h"
#include "flash/ruffle_view.h"
#include "flash/shockwave_flash.h"
#include "platform/modal.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/twips.h"
#include "player/animation/animation_list.h"
#include "player/content/crypt_file.h"
#include "player/session/child_mode.h"
#include "player/session/content_list.h"
#include "player/session/frm_start.h"
#include "player/session/link_client.h"
#include "player/session/program_values.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace tv {

using controls::ImageControl;

namespace {

// Layout in twips, as designed.
constexpr int kBarHeight = 1005;
constexpr int kProgressHeight = 240;
// 8085 by 675 twips is 539 by 45 pixels; layOut centres this strip in the bar.
constexpr int kToolsWidth = 8085;
constexpr int kToolsHeight = 675;
constexpr int kToolsTop = 270;
constexpr int kCornerWidth = 615;
// 615 by 225 twips is 41 by 15 pixels, enough for the two 300 by 210 twip corner buttons side by
// side.
constexpr int kCornerHeight = 225;
// A movie counts as ended this many frames before its last one.
constexpr int kEndZone = 20;
constexpr quint32 kSwitchColour = 0xFF8080; // &HFF8080, red in the low byte

// The button belongs to parent and is deleted with it.
ImageControl *pictureButton(QWidget *parent, const QString &artwork, QRect place)
{
    auto *button = new ImageControl(parent);
    button->setGeometry(place);
    button->setArtwork(artwork);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The name is joined as given. Every caller passes only names that isSafeFileName accepted.
QString storedAnimation(const QString &name)
{
    return Store::current().res() + QLatin1Char('/') + name;
}

// Every playSWF decrypts over this one file, so only the movie being played exists in plain form.
QString plainMovie()
{
    return Store::current().pic() + QStringLiteral("/m.gif");
}

// A folder that is not found gives an empty path and a warning. The view is still created.
QString ruffleFolder()
{
    const QString launcher = frmStart::launcherFolder(QCoreApplication::arguments().mid(1));
    const flash::RuffleFolder found = flash::findRuffle(launcher, Settings::current().configFile());
    if (found.path.isEmpty())
        qWarning("toviread: %s", qPrintable(found.error()));
    return found.path;
}

} // namespace

// Every child is created in the initialiser with its parent. The steps then run in this order:
// layOut reads the sizes set by styleWindow and styleSliders, and startPlayerPage creates m_ruffle
// before any playSWF can need it.
frmSWF::frmSWF(QWidget *catalog)
    : QWidget(catalog, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      m_picSWF(new QWidget(this)),
      m_picBG(new QWidget(this)),
      m_cpvSlider2(new controls::cpvSlider(m_picBG)),
      m_picToolsBar(new QWidget(m_picBG)),
      m_mm_checkbox1(new controls::mm_checkbox(m_picToolsBar)),
      m_jcbutton1(pictureButton(m_picToolsBar, QStringLiteral("swf_pause"),
                                twipsRect(2250, 120, 450, 450))),
      m_jcbutton2(pictureButton(m_picToolsBar, QStringLiteral("swf_previous"),
                                twipsRect(2760, 120, 450, 450))),
      m_jcbutton3(pictureButton(m_picToolsBar, QStringLiteral("swf_next"),
                                twipsRect(4020, 120, 450, 450))),
      m_cpvSlider1(new controls::cpvSlider(m_picToolsBar)),
      m_lblProg(new QLabel(m_picToolsBar)),
      m_picture3(new QWidget(this)),
      m_imgMinMove(pictureButton(m_picture3, QStringLiteral("button_min"),
                                 twipsRect(0, 0, 300, 210))),
      m_imgCloseMove(pictureButton(m_picture3, QStringLiteral("button_close"),
                                   twipsRect(300, 0, 300, 210))),
      m_timer1(new QTimer(this)),
      m_timer2(new QTimer(this)),
      m_bkDLControl1(new bkDLControl(this)),
      m_bkDLControl2(new bkDLControl(this))
{
    styleWindow();
    styleSliders();
    buildToolBar();
    setUpTimersAndDownloads();
    connectControls();
    startPlayerPage();
    layOut();
    installChildMode(*this, {m_imgMinMove, m_imgCloseMove});
}

void frmSWF::styleWindow()
{
    setWindowTitle(QStringLiteral("toviread"));
    setObjectName(QStringLiteral("frmSWF"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_picSWF->setObjectName(QStringLiteral("picSWF"));
    m_picBG->setObjectName(QStringLiteral("picBG"));
    QPalette white = m_picBG->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_picBG->setPalette(white);
    m_picBG->setAutoFillBackground(true);
    // layOut takes the bar height from this widget, so it must be set before the first layOut.
    m_picBG->resize(width(), twipsToPixels(kBarHeight));
    m_picToolsBar->resize(twipsToPixels(kToolsWidth), twipsToPixels(kToolsHeight));
    m_picture3->resize(twipsToPixels(kCornerWidth), twipsToPixels(kCornerHeight));
    m_imgMinMove->setToolTip(QStringLiteral("最小化"));
    m_imgCloseMove->setToolTip(QStringLiteral("关闭"));
}

void frmSWF::styleSliders()
{
    // The two sliders: white, horizontal, a 16 x 16 thumb, no rail picture.
    const QImage thumb = art::render(QStringLiteral("slider_thumb"), {16, 16});
    for (controls::cpvSlider *slider : {m_cpvSlider1, m_cpvSlider2}) {
        slider->setBackColor(0xFFFFFF);
        slider->setOrientation(controls::cpvSlider::kHorizontal);
        slider->setRailPicture(QImage());
        slider->setSliderIcon(thumb);
    }
    // The seek slider spans the top of the bar; layOut widens it with the window.
    m_cpvSlider2->setGeometry(0, 0, width(), twipsToPixels(kProgressHeight));
    m_cpvSlider1->setGeometry(twipsRect(4890, 240, 1200, 240));
    // The volume slider runs 0 to 100 and starts at 50, the same value load gives the mixer.
    m_cpvSlider1->setMax(100);
    m_cpvSlider1->setValue(50);
}

void frmSWF::buildToolBar()
{
    m_mm_checkbox1->move(twipsToPixels(120), twipsToPixels(120));
    m_mm_checkbox1->setChecked(true);
    m_mm_checkbox1->setSmall(false);
    m_mm_checkbox1->setRoundedValue(27);
    m_mm_checkbox1->setActivecolor(kSwitchColour);
    m_mm_checkbox1->setCaptionColor(kSwitchColour);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    m_mm_checkbox1->setFont(tahoma);
    m_mm_checkbox1->setCaption(QStringLiteral("自动播放: 开"));

    // Play/pause and sound/mute are pairs in one place, one of each pair shown.
    m_jcbplay[0] = pictureButton(m_picToolsBar, QStringLiteral("swf_pause"),
                                 twipsRect(3270, 0, 690, 690));
    m_jcbplay[1] = pictureButton(m_picToolsBar, QStringLiteral("swf_play"),
                                 twipsRect(3270, 0, 690, 690));
    m_jcbplay[1]->hide();
    m_jcbVol[0] = pictureButton(m_picToolsBar, QStringLiteral("swf_sound_on"),
                                twipsRect(4500, 120, 450, 450));
    m_jcbVol[1] = pictureButton(m_picToolsBar, QStringLiteral("swf_muted"),
                                twipsRect(4470, 120, 450, 450));
    m_jcbVol[1]->hide();

    m_lblProg->setGeometry(twipsRect(6270, 210, 1785, 315));
    m_lblProg->setAttribute(Qt::WA_TranslucentBackground);
    // Shown only while playSWF waits for a download.
    m_lblProg->hide();
}

void frmSWF::setUpTimersAndDownloads()
{
    m_bkDLControl1->hide();
    m_bkDLControl2->hide();
    // timer1 gives one second before the first movie, and timer2 polls the player once a second.
    m_timer1->setInterval(1000);
    m_timer2->setInterval(1000);
}

void frmSWF::connectControls()
{
    // startFirstMovie stops timer1 first, so timer1 acts as a one-shot.
    connect(m_timer1, &QTimer::timeout, this, &frmSWF::startFirstMovie);
    connect(m_timer2, &QTimer::timeout, this, &frmSWF::watchPlayer);
    // This button takes the pause path of clickPlay(0), which also swaps the pause and play pair.
    connect(m_jcbutton1, &ImageControl::clicked, this, [this] { clickPlay(0); });
    connect(m_jcbutton2, &ImageControl::clicked, this, &frmSWF::previous);
    connect(m_jcbutton3, &ImageControl::clicked, this, &frmSWF::next);
    for (int i = 0; i < 2; ++i) {
        connect(m_jcbplay[size_t(i)], &ImageControl::clicked, this, [this, i] { clickPlay(i); });
        connect(m_jcbVol[size_t(i)], &ImageControl::clicked, this, [this, i] { clickVolume(i); });
    }
    connect(m_cpvSlider1, &controls::cpvSlider::ValueChanged, this,
            [this] { m_mixer.SetVolume(50, m_cpvSlider1->value(), 0); });
    // Seeking: tracking pauses from press to release, then the movie goes to the thumb.
    connect(m_cpvSlider2, &controls::cpvSlider::MouseDown, this, [this] { m_timer2->stop(); });
    connect(m_cpvSlider2, &controls::cpvSlider::MouseUp, this, [this] {
        if (m_flash) {
            m_flash->setFrameNum(m_cpvSlider2->value());
            m_flash->play();
        }
        m_timer2->start();
    });
    connect(m_mm_checkbox1, &controls::mm_checkbox::Click, this, &frmSWF::switchAutoPlay);
    // Only the foreground download reports progress. m_bkDLControl2 fetches the next entry without
    // a display.
    connect(m_bkDLControl1, &bkDLControl::DLProgress, this,
            [this](float percent, qint32, qint32) { showProgress(percent); });
    connect(m_imgMinMove, &ImageControl::clicked, this, &frmSWF::minimise);
    connect(m_imgCloseMove, &ImageControl::clicked, this, &frmSWF::closeWindow);
}

void frmSWF::startPlayerPage()
{
    // The page starts loading now, so its code is ready by the first start.
    m_ruffle = new flash::RuffleView(ruffleFolder(), m_picSWF);
    m_ruffle->hide();
}

frmSWF::~frmSWF()
{
    // The control goes before the page it plays in.
    delete m_flash.data();
}

// Sets up the mixer, fills the primary screen, turns auto-play on and arms the first-movie timer.
void frmSWF::load()
{
    m_loaded = true;
    m_mixer.IsControl();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    setWindowState(Qt::WindowMaximized);
    m_mixer.SetVolume(50, 50, 0);
    m_autoPlay = 1;
    m_timer1->start();
}

void frmSWF::showModal()
{
    // load runs only once, even if the window is shown modally again.
    if (!m_loaded)
        load();
    tv::showModal(this);
}

// Timers stop and downloads are cancelled before the window hides and is deleted, so no tick or
// download callback reaches a window being deleted. deleteLater defers the deletion to the event
// loop.
void frmSWF::unload()
{
    m_timer1->stop();
    m_timer2->stop();
    m_bkDLControl1->CancelDownload();
    m_bkDLControl2->CancelDownload();
    hide();
    // A window that goes is never the one the catalog shows again when it is restored.
    ProgramValues &values = programValues();
    if (values.minimizedChild == this)
        values.minimizedChild = nullptr;
    if (QWidget *catalog = parentWidget())
        catalog->setWindowState(catalog->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    deleteLater();
}

void frmSWF::layOut()
{
    const int w = width();
    const int h = height();
    const int bar = m_picBG->height();
    // The player fills everything above the bar. std::max keeps its height at 0 or more in a
    // window shorter than the bar.
    m_picSWF->setGeometry(0, 0, w, std::max(0, h - bar));
    m_picture3->move(w - m_picture3->width(), 0);
    m_picture3->raise();
    m_picBG->setGeometry(0, h - bar, w, bar);
    m_picToolsBar->move((m_picBG->width() - m_picToolsBar->width()) / 2, twipsToPixels(kToolsTop));
    m_cpvSlider2->resize(m_picBG->width(), m_cpvSlider2->height());
}

void frmSWF::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Qt is not allowed to close the window; closeWindow hides it and schedules its deletion instead.
void frmSWF::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the window system): as the close button.
    event->ignore();
    closeWindow();
}

void frmSWF::startFirstMovie()
{
    m_timer1->stop();
    const ProgramValues &values = programValues();
    // The list id and the first file name come from programValues, set before this window was
    // shown.
    InitSWFLength(values.animationListId);
    playSWF(values.animationFileName);
}

void frmSWF::InitSWFLength(int Index)
{
    // An id without a list leaves the play list as it was.
    if (const std::optional<QStringList> list = animationList(Index)) {
        m_arySWF = *list;
        // The last usable index: the trailing comma leaves an empty last element. "a,b," gives 3
        // elements and a length of 1, so the positions are 0 and 1.
        m_arySWF_length = int(m_arySWF.size()) - 2;
    }
}

void frmSWF::playSWF(const QString &res)
{
    // The download and waitTicks can let this window go; alive is checked after each, and nothing
    // more is touched once it is null.
    const QPointer<frmSWF> alive(this);
    is_display_percent = 1;
    initButton(false);
    initSWF();

    // A name that could leave the store's folder is not fetched or read: the player stays empty.
    const bool usable = isSafeFileName(res);
    // A missing file is downloaded with the buffering label shown.
    if (usable && !QFileInfo::exists(storedAnimation(res))) {
        m_lblProg->show();
        if (!fetchAnimation(*m_bkDLControl1, res))
            return;
        m_lblProg->hide();
    }
    const QString plain = plainMovie();
    // The old plain copy is removed before the new one is decrypted in its place.
    if (QFileInfo::exists(plain))
        QFile::remove(plain);
    if (usable)
        content::cryptFile(plain, storedAnimation(res), false);
    if (!m_flash)
        return;
    m_flash->setMovie(plain);
    m_flash->setPlaying(true);

    waitTicks(20);
    if (!alive)
        return;
    // The buttons are enabled again only after the wait. The auto-play switch, the frame range of
    // the seek slider and tracking apply only when animationControls is not 0.
    initButton(true);
    m_mm_checkbox1->hide();
    m_timer2->stop();
    if (programValues().animationControls != 0) {
        if (m_flash)
            m_cpvSlider2->setMax(m_flash->TotalFrames());
        m_mm_checkbox1->show();
        m_timer2->start();
    }
    // Prefetches the following entry in the background, so the next press finds it already stored.
    downloadSWF(programValues().animationPosition + 1, m_arySWF_length, m_arySWF);
}

bool frmSWF::fetchAnimation(bkDLControl &download, const QString &name)
{
    const QPointer<frmSWF> alive(this);
    // Returns whether this window still exists after BeginDownload, which is the only thing the
    // callers need to know.
    download.setFileURL(Settings::current().downloadServer() + "download/res/" + "\\swf\\" + name);
    download.setSaveFilePath(Store::current().res() + QLatin1Char('/'));
    download.BeginDownload(true);
    return !alive.isNull();
}

void frmSWF::initSWF()
{
    // timer2 stops first so watchPlayer does not poll while the control is replaced.
    m_timer2->stop();
    // An old control is deleted only if a child widget named "Flash" exists. The new control plays
    // through the one m_ruffle page.
    if (isControlExists(QStringLiteral("Flash")))
        delete m_flash.data();
    m_flash = new flash::ShockwaveFlash(*m_ruffle, m_picSWF);
    m_flash->setLoop(false);
    m_flash->setGeometry(0, 0, m_picSWF->width(), m_picSWF->height());
    m_flash->setVisible(true);
}

void frmSWF::initButton(bool bln)
{
    // Only these five buttons are switched. The hidden partners m_jcbplay[1] and m_jcbVol[1] keep
    // their state.
    for (ImageControl *button : {m_jcbutton1, m_jcbutton2, m_jcbplay[0], m_jcbutton3, m_jcbVol[0]})
        button->setEnabled(bln);
}

bool frmSWF::isControlExists(const QString &ctlName) const
{
    return findChild<QWidget *>(ctlName) != nullptr;
}

void frmSWF::downloadSWF(int g_SWF_current, int g_arySWF_length, const QStringList &g_arySWF)
{
    // A position outside both the list length and the list size is ignored.
    if (g_SWF_current > g_arySWF_length || g_SWF_current < 0 || g_SWF_current >= g_arySWF.size())
        return;
    const QString name = animationFileOf(g_arySWF[g_SWF_current]);
    if (!isSafeFileName(name) || QFileInfo::exists(storedAnimation(name)))
        return;
    fetchAnimation(*m_bkDLControl2, name);
}

// Example: 0.375 gives 38%.
QString frmSWF::bufferingText(double percent)
{
    // Format "0%": the fraction as a whole percentage, halves away from zero.
    return QStringLiteral("正在缓冲:") + QString::number(std::lround(percent * 100.0)) + u'%';
}

void frmSWF::showProgress(float percent)
{
    m_lblProg->setText(bufferingText(percent));
}

void frmSWF::watchPlayer()
{
    if (!m_flash) {
        m_timer2->stop();
        return;
    }
    // With 500 frames the movie counts as ended from frame 480. It stops there, and the next entry
    // plays when auto-play is on.
    if (m_flash->CurrentFrame() >= m_flash->TotalFrames() - kEndZone) {
        m_flash->stop();
        if (m_autoPlay > 0)
            next();
    } else {
        m_cpvSlider2->setValue(m_flash->CurrentFrame());
    }
}

void frmSWF::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("toviread"), text, QMessageBox::Ok, this);
    box.exec();
}

void frmSWF::previous()
{
    ProgramValues &values = programValues();
    const int position = values.animationPosition - 1;
    // At the first entry the position is pinned to 0 and the user is told. A position past the
    // list size plays an empty name.
    if (position < 0 || m_arySWF_length < 0) {
        // Without entries the position stays where it is.
        if (position < 0)
            values.animationPosition = 0;
        m_timer2->stop();
        message(QStringLiteral("已经是第一个"));
        return;
    }
    values.animationPosition = qint16(position);
    playSWF(position < m_arySWF.size() ? animationFileOf(m_arySWF[position]) : QString());
}

void frmSWF::next()
{
    ProgramValues &values = programValues();
    const int position = values.animationPosition + 1;
    // Past the last entry the position is pinned to the last index, unless the list has no
    // entries.
    if (position > m_arySWF_length) {
        // Without entries the position stays where it is.
        if (m_arySWF_length >= 0)
            values.animationPosition = qint16(m_arySWF_length);
        m_timer2->stop();
        message(QStringLiteral("已经是最后一个"));
        return;
    }
    values.animationPosition = qint16(position);
    playSWF(animationFileOf(m_arySWF[position]));
}

// Index 1 is the play button and index 0 the pause button. The pressed one hides and its partner
// shows.
void frmSWF::clickPlay(int index)
{
    m_jcbplay[size_t(index)]->hide();
    if (index == 1) {
        if (m_flash)
            m_flash->play();
        m_jcbplay[0]->show();
    } else {
        if (m_flash)
            m_flash->stop();
        m_jcbplay[1]->show();
    }
}

// Index 1 unmutes and index 0 mutes, swapping the visible button in the same way.
void frmSWF::clickVolume(int index)
{
    m_jcbVol[size_t(index)]->hide();
    if (index == 1) {
        m_mixer.Mute(0, false);
        m_jcbVol[0]->show();
    } else {
        m_mixer.Mute(0, true);
        m_jcbVol[1]->show();
    }
}

void frmSWF::switchAutoPlay()
{
    const bool on = m_mm_checkbox1->isChecked();
    // m_autoPlay is read by watchPlayer when a movie reaches its end.
    m_autoPlay = on ? 1 : 0;
    m_mm_checkbox1->setCaption(QStringLiteral("自动播放: ") + (on ? QStringLiteral("开") : QStringLiteral("关")));
}

// The window is recorded as minimizedChild, and the catalog is hidden and minimised with it.
void frmSWF::minimise()
{
    hide();
    programValues().minimizedChild = this;
    if (QWidget *catalog = parentWidget()) {
        catalog->hide();
        catalog->setWindowState(Qt::WindowMinimized);
    }
}

// Playback stops and minimizedChild is cleared before unload stops the timers and deletes the
// window.
void frmSWF::closeWindow()
{
    if (m_flash && m_flash->IsPlaying())
        m_flash->stop();
    ProgramValues &values = programValues();
    if (values.minimizedChild)
        values.minimizedChild = nullptr;
    unload();
}

} // namespace tv
