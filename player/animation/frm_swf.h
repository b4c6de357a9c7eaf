#pragma once

#include "mixer/mixer.h"
#include "flash/shockwave_flash.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QTimer;

namespace tv {

class bkDLControl;

namespace controls {
class cpvSlider;
class ImageControl;
class mm_checkbox;
} // namespace controls

namespace flash {
class RuffleView;
} // namespace flash

// The animation window: the Flash movies of one catalog column, full-screen, one at a time,
// with a white bar at the bottom holding the progress slider and the tool bar (auto-play
// switch, pause, previous, play/pause, next, mute, volume, buffering label). The movie to
// start with, its list and its place in the list are the program-wide animation values.
class frmSWF : public QWidget
{
    Q_OBJECT
public:
    explicit frmSWF(QWidget *catalog = nullptr);
    ~frmSWF() override;

    // Loading: the sound check (which ends the program without usable sound), maximised,
    // volume 50 on the speakers line, auto-play on, Timer1 started for the first movie.
    void load();
    // Loads the window the first time, then shows it modally; returns when it is hidden
    // (minimised) or unloaded.
    void showModal();
    // Unloading: hidden, no longer the minimised child, the catalog window's state set to
    // normal, destroyed from the event loop.
    void unload();

    // 1 once the window has started a movie; never cleared.
    qint16 is_display_percent = 0;

    // Starts the movie res (a file name of the animation list).
    void playSWF(const QString &res);
    // A fresh player control named "Flash" in picSWF, the previous one removed.
    void initSWF();
    // Enables or disables the buttons a start must not be interrupted by.
    void initButton(bool bln);
    bool isControlExists(const QString &ctlName) const;
    // Loads the play list of list id Index (fetched once per run, then kept).
    void InitSWFLength(int Index);
    // Fetches the animation at g_SWF_current of the list ahead of its start.
    void downloadSWF(int g_SWF_current, int g_arySWF_length, const QStringList &g_arySWF);

    // The buffering label's text for a progress fraction 0..1: "正在缓冲:" + whole percent.
    static QString bufferingText(double percent);

    // Controls, by the names the window gives them.
    QWidget *picSWF() const { return m_picSWF; }
    QWidget *picBG() const { return m_picBG; }
    QWidget *picToolsBar() const { return m_picToolsBar; }
    QWidget *Picture3() const { return m_picture3; }
    controls::cpvSlider *cpvSlider1() const { return m_cpvSlider1; }
    controls::cpvSlider *cpvSlider2() const { return m_cpvSlider2; }
    controls::mm_checkbox *mm_checkbox1() const { return m_mm_checkbox1; }
    controls::ImageControl *jcbutton1() const { return m_jcbutton1; }
    controls::ImageControl *jcbutton2() const { return m_jcbutton2; }
    controls::ImageControl *jcbutton3() const { return m_jcbutton3; }
    controls::ImageControl *jcbplay(int index) const { return m_jcbplay[size_t(index)]; }
    controls::ImageControl *jcbVol(int index) const { return m_jcbVol[size_t(index)]; }
    controls::ImageControl *imgMinMove() const { return m_imgMinMove; }
    controls::ImageControl *imgCloseMove() const { return m_imgCloseMove; }
    QLabel *lblProg() const { return m_lblProg; }
    QTimer *Timer1() const { return m_timer1; }
    QTimer *Timer2() const { return m_timer2; }
    bkDLControl *bkDLControl1() const { return m_bkDLControl1; }
    bkDLControl *bkDLControl2() const { return m_bkDLControl2; }
    // The player control of the current movie, or null before the first start.
    flash::ShockwaveFlash *Flash() const { return m_flash; }

    // The play list and its last index (element count of the list text split at "," − 2).
    QStringList playList() const { return m_arySWF; }
    int lastIndex() const { return m_arySWF_length; }
    qint16 autoPlay() const { return m_autoPlay; }

    // Button actions.
    void previous();          // jcbutton2
    void next();              // jcbutton3, and auto-play at the end of a movie
    void clickPlay(int index); // jcbplay(index); jcbutton1 is jcbplay(0)
    void clickVolume(int index); // jcbVol(index)
    void minimise();          // imgMinMove
    void closeWindow();       // imgCloseMove

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The construction steps, in order.
    void styleWindow();              // black window, white bar, the parts' sizes, corner buttons
    void styleSliders();             // progress and volume sliders
    void buildToolBar();             // auto-play switch, button pairs, buffering label
    void setUpTimersAndDownloads();  // the invisible helpers
    void connectControls();          // the controls' events to their actions
    void startPlayerPage();          // the Flash player's page, loading from now on

    void layOut();
    void startFirstMovie();   // Timer1
    void watchPlayer();       // Timer2: progress and end of movie
    void switchAutoPlay();    // mm_checkbox1 Click
    void showProgress(float percent);
    void message(const QString &text);
    // Fetches the stored animation name with download (waiting), when missing. False when
    // the window went away meanwhile.
    bool fetchAnimation(bkDLControl &download, const QString &name);

    QWidget *m_picSWF;
    QWidget *m_picBG;
    controls::cpvSlider *m_cpvSlider2;
    QWidget *m_picToolsBar;
    controls::mm_checkbox *m_mm_checkbox1;
    controls::ImageControl *m_jcbutton1;
    controls::ImageControl *m_jcbutton2;
    std::array<controls::ImageControl *, 2> m_jcbplay{};
    controls::ImageControl *m_jcbutton3;
    std::array<controls::ImageControl *, 2> m_jcbVol{};
    controls::cpvSlider *m_cpvSlider1;
    QLabel *m_lblProg;
    QWidget *m_picture3;
    controls::ImageControl *m_imgMinMove;
    controls::ImageControl *m_imgCloseMove;
    QTimer *m_timer1;
    QTimer *m_timer2;
    bkDLControl *m_bkDLControl1;
    bkDLControl *m_bkDLControl2;
    mixer::Mixer m_mixer;

    // The Flash player's page lives as long as the window; each movie gets a fresh control.
    flash::RuffleView *m_ruffle = nullptr;
    QPointer<flash::ShockwaveFlash> m_flash;

    bool m_loaded = false;
    qint16 m_autoPlay = 1;
    QStringList m_arySWF;
    int m_arySWF_length = -2;
};

} // namespace tv
