/*
 * The catalog window holds a browser showing the service's pages, minimise and close buttons, a
 * media player and three download controls. Pages command the player through their document title:
 * onTitleChanged parses the title and clears it, and run dispatches the command through kCommands
 * to the matching member. exitSequence is the one shutdown path, reached from the close button,
 * closeEvent and the destructor, and it runs at most once.
 */
#include "player/catalog/frm_main.h"

#include "controls/download/bkdlcontrol.h"
#include "controls/image_control.h"
#include "http/web_address.h"
#include "browser/browser.h"
#include "platform/media.h"
#include "platform/modal.h"
#include "platform/screen_layout.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/twips.h"
#include "player/animation/frm_swf.h"
#include "player/catalog/page_command.h"
#include "player/session/child_mode.h"
#include "player/session/delete_folder.h"
#include "player/session/frm_web.h"
#include "player/session/link_client.h"
#include "player/session/play_sound.h"
#include "player/session/post_request.h"
#include "player/session/program_values.h"

#include <QCloseEvent>
#include <QFileInfo>

#include <array>
#include <functional>
#include <optional>

namespace tv {

namespace {

// A page command's handler and the number of arguments it needs; with fewer it does nothing.
struct CommandEntry
{
    // Matched exactly against the page command's name.
    const char *name;
    // The fewest arguments run needs; any extra ones are passed along unread.
    int arguments;
    std::function<void(frmMain &, const QStringList &)> run;
};

// run looks commands up here by exact name, and the first matching entry wins.
const std::array kCommands{
    CommandEntry{"Operate", 2, [](frmMain &w, const QStringList &a) { w.Operate(a[0], a[1]); }},
    CommandEntry{"openMp3", 1, [](frmMain &w, const QStringList &a) { w.openMp3(a[0]); }},
    CommandEntry{"openWeb", 2, [](frmMain &w, const QStringList &a) { w.openWeb(a[0], a[1]); }},
    CommandEntry{"downloadALL", 0, [](frmMain &w, const QStringList &) { w.downloadALL(); }},
    CommandEntry{"OperateSWF", 4,
                 [](frmMain &w, const QStringList &a) { w.OperateSWF(a[0], a[1], a[2], a[3]); }},
    CommandEntry{"OperateIsPlay", 1,
                 [](frmMain &w, const QStringList &a) { w.OperateIsPlay(a[0]); }},
};

} // namespace

frmMain::frmMain(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      m_webBrowser1(new WebBrowser(QUrl(Settings::current().clientServer()), this)),
      m_picture1(new QWidget(this)),
      m_imgMinMove(new controls::ImageControl(m_picture1)),
      m_imgCloseMove(new controls::ImageControl(m_picture1)),
      m_windowsMediaPlayer1(new MediaPlayer(this)),
      m_bkDLControl1(new bkDLControl(this)),
      m_bkDLControl2(new bkDLControl(this)),
      m_bkDLControl3(new bkDLControl(this))
{
    setWindowTitle(QStringLiteral("toviread"));
    // All three controls start hidden; the download job shows m_bkDLControl2 while it fetches.
    for (bkDLControl *download : {m_bkDLControl1, m_bkDLControl2, m_bkDLControl3})
        download->hide();
    m_bkDLControl2->setBackColor(QColor(0xff, 0xf8, 0xe7));
    m_bkDLControl2->setForeColor(QColor(0xd2, 0x69, 0x1e));
    // Sizes are given in twips and turned into pixels. The two 300-twip buttons sit side by side
    // inside the 615-twip picture.
    m_picture1->resize(twipsToPixels(615), twipsToPixels(225));
    m_imgMinMove->setGeometry(0, 0, twipsToPixels(300), twipsToPixels(210));
    m_imgMinMove->setArtwork("button_min");
    m_imgMinMove->setToolTip(QStringLiteral("最小化"));
    m_imgCloseMove->setGeometry(twipsToPixels(300), 0, twipsToPixels(300), twipsToPixels(210));
    m_imgCloseMove->setArtwork("button_close");
    m_imgCloseMove->setToolTip(QStringLiteral("退出系统"));

    connect(m_webBrowser1, &QWebEngineView::titleChanged, this, &frmMain::onTitleChanged);
    connect(m_imgMinMove, &controls::ImageControl::clicked, this, &frmMain::minimise);
    connect(m_imgCloseMove, &controls::ImageControl::clicked, this, [this] {
        exitSequence();
        endProgram();
    });
    installChildMode(*this, {m_imgMinMove, m_imgCloseMove});
}

frmMain::~frmMain()
{
    exitSequence();
}

void frmMain::load()
{
    programValues().tray.add(this);
    programValues().tray.setTip(QStringLiteral("toviread"));
    layOut();
    programValues().hooks.install();
}

void frmMain::layOut()
{
    const ScreenLayout layout = screenLayout(primaryScreenSize(), 650);
    setGeometry(layout.window);
    m_webBrowser1->setGeometry(layout.browser);
    m_picture1->move(layout.buttonsLeft, 0);
    m_picture1->raise();
    // The progress of a book's first pages, shown by the download job while it fetches: a bar
    // in the page's colours, centred at its bottom.
    const QRect browser = layout.browser;
    // For a browser whose centre is at x 500 and whose bottom is at 600, the 320 by 20 bar spans x
    // 340 to 660 at y 564.
    m_bkDLControl2->setGeometry(browser.center().x() - 160, browser.bottom() - 36, 320, 20);
    m_bkDLControl2->raise();
}

void frmMain::onTitleChanged(const QString &title)
{
    // Only the service's own pages command the player; any other page's title is left alone.
    // The title arrives an event-loop turn after the page set it and is judged by the address
    // shown now. The view never shows a page of another origin (its navigation rule), so the
    // pages before and after any navigation are both the service's.
    if (!m_webBrowser1->showsHome())
        return;
    // A title that is not a command is left as the page set it.
    const PageCommand command = parsePageCommand(title);
    if (!command.isCommand)
        return;
    // The title is cleared before the command runs, so a page that sets the same command again
    // causes a new titleChanged.
    m_webBrowser1->setDocumentTitle(QString());
    run(command);
}

void frmMain::run(const PageCommand &command)
{
    for (const CommandEntry &entry : kCommands) {
        if (command.name == QLatin1String(entry.name)) {
            // A known command with too few arguments is dropped silently, and the loop stops
            // either way.
            if (command.args.size() >= entry.arguments)
                entry.run(*this, command.args);
            return;
        }
    }
}

void frmMain::OperateSWF(const QString &i, const QString &index, const QString &swfTitle,
                         const QString &url)
{
    Q_UNUSED(swfTitle); // not used
    // Both numbers must parse, or nothing in the program values changes.
    const std::optional<qint16> position = commandNumber(i);
    const std::optional<qint16> listId = commandNumber(index);
    if (!position || !listId)
        return;
    ProgramValues &values = programValues();
    values.animationPosition = *position;
    values.animationListId = *listId;
    values.animationFileName = url;
    // A window that has played before goes; one that never started a movie is shown again.
    if (m_swf && m_swf->is_display_percent == 1) {
        m_swf->unload();
        m_swf = nullptr;
    }
    if (!m_swf)
        m_swf = new frmSWF(this);
    m_swf->showModal();
}

void frmMain::openMp3(const QString &mp3)
{
    playSound(mp3, *m_bkDLControl3, *m_windowsMediaPlayer1);
}

void frmMain::openWeb(const QString &url, const QString &mp3)
{
    Q_UNUSED(url); // the page's address is not used: the window shows an empty browser
    playSound(mp3, *m_bkDLControl3, *m_windowsMediaPlayer1);
    frmWeb web(this);
    web.showModal();
}

void frmMain::downloadALL()
{
    // This only clears the extractor's stop flag, which exitSequence sets; nothing is downloaded
    // here.
    m_extractor.isStop = false;
}

void frmMain::OperateIsPlay(const QString &bookNum)
{
    // A value that does not parse leaves animationControls as it was.
    if (const std::optional<qint16> value = commandNumber(bookNum))
        programValues().animationControls = *value;
}

void frmMain::minimise()
{
    // Minimising closes the player, empties the scratch folder and sends the launcher
    // "downloadRes@@@" with an empty list before the window hides.
    m_windowsMediaPlayer1->close();
    deleteFilesIn(Store::current().scratch());
    sendLinkCommand(QStringLiteral("downloadRes@@@"));
    hide();
}

void frmMain::exitSequence()
{
    // m_exited makes the sequence run only once, though closing the window and then destroying it
    // both call it.
    if (m_exited)
        return;
    m_exited = true;
    ProgramValues &values = programValues();
    values.tray.remove(this);
    postRequest(Settings::current().clientServer() + "/exit.jsp?userType=" +
                    ProgramValues::kClientType + "&keynumber=" + queryValue(values.userId) +
                    " &pass=" + queryValue(values.password),
                QString());
    m_bkDLControl1->CancelDownload();
    m_bkDLControl2->CancelDownload();
    // Setting isStop tells the extractor to stop; downloadALL and Operate clear it again.
    m_extractor.isStop = true;
    const QString scratch = Store::current().scratch();
    if (QFileInfo(scratch).isDir())
        deleteFolder(scratch, false);
    values.hooks.uninstall();
    endLauncher();
}

void frmMain::showMinimizedChild()
{
    QWidget *child = programValues().minimizedChild;
    // There is nothing to do when no child was minimised or when it is already showing.
    if (!child || child->isVisible())
        return;
    child->setWindowState(Qt::WindowMaximized);
    showModal(child);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showMinimizedChild();
}

void frmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only a state change that leaves the window not minimised brings the child back; resizeEvent
    // brings it back on every resize.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        showMinimizedChild();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Closing runs the exit sequence before Qt handles the close.
    exitSequence();
    QWidget::closeEvent(event);
}

} // namespace tv
