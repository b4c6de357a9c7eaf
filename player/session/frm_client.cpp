/*
 * The frameless login window. The constructor lays out its controls in twips and wires them up.
 * load() sets the notice picture, the login sound and the tray icon, and must run before the first
 * paint so the sound can start. login() posts the credentials to the client server and reads a
 * number back: a positive number hands over through loginAccepted, while an unreachable server
 * emits offlineShelfRequested instead. A strip at the top drags the window, and a hidden hot copy
 * of the login button stands in for hover.
 */
#include "player/session/frm_client.h"

#include "art/artwork.h"
#include "controls/image_control.h"
#include "http/web_address.h"
#include "browser/browser.h"
#include "platform/media.h"
#include "platform/number.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "platform/twips.h"
#include "platform/window_shape.h"
#include "player/session/delete_folder.h"
#include "player/session/frm_web.h"
#include "player/session/post_request.h"
#include "player/session/program_values.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tv {

// All controls are children of the window or its panels, so Qt deletes them with it.
frmClient::frmClient(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      m_picNotice(new QLabel(this)),
      m_image1(new QWidget(m_picNotice)),
      m_picture2(new QWidget(m_picNotice)),
      m_imgMinMove(new controls::ImageControl(m_picture2)),
      m_imgCloseMove(new controls::ImageControl(m_picture2)),
      m_picture3(new QLabel(this)),
      m_txtUserID(new QLineEdit(m_picture3)),
      m_txtPass(new QLineEdit(m_picture3)),
      m_image2(new controls::ImageControl(m_picture3)),
      m_image3(new controls::ImageControl(m_picture3)),
      m_btnOfflineShelf(new QPushButton(QStringLiteral("离线书架"), m_picture3))
{
    setWindowTitle(QStringLiteral("toviread"));
    resize(twipsToPixels(4455), twipsToPixels(3555));
    setMouseTracking(true);

    m_picNotice->setGeometry(twipsRect(0, 0, 4605, 1575));
    m_picNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picNotice->setCursor(Qt::PointingHandCursor);
    m_image1->setGeometry(twipsRect(-30, 0, 4545, 345));
    m_picture2->setGeometry(twipsRect(3780, 60, 585, 225));
    m_imgMinMove->setGeometry(twipsRect(0, 0, 300, 210));
    m_imgMinMove->setArtwork("button_min");
    m_imgMinMove->setToolTip(QStringLiteral("最小化"));
    m_imgCloseMove->setGeometry(twipsRect(270, 0, 300, 210));
    m_imgCloseMove->setArtwork("button_close");
    m_imgCloseMove->setToolTip(QStringLiteral("退出系统"));

    m_picture3->setGeometry(twipsRect(-30, 1500, 4575, 2085));
    m_picture3->setPixmap(QPixmap::fromImage(art::render("login_panel", m_picture3->size())));
    m_txtUserID->setGeometry(twipsRect(1110, 330, 2985, 285));
    m_txtUserID->setFrame(false);
    m_txtUserID->setMaxLength(10);
    m_txtPass->setGeometry(twipsRect(1110, 840, 2985, 315));
    m_txtPass->setFrame(false);
    m_txtPass->setMaxLength(30);
    m_txtPass->setEchoMode(QLineEdit::Password);
    m_txtPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The image controls stay out of the tab chain: user id, password, then the offline shelf
    // button.
    setTabOrder(m_txtUserID, m_txtPass);
    setTabOrder(m_txtPass, m_btnOfflineShelf);
    m_image2->setGeometry(twipsRect(3060, 1560, 1065, 390));
    m_image2->setArtwork("login_button");
    // m_image3 lies exactly over m_image2 and stays hidden until the mouse moves over m_image2.
    // Only m_image3 is connected to login, so a click must follow a hover that has shown it.
    m_image3->setGeometry(twipsRect(3060, 1560, 1065, 390));
    m_image3->setArtwork("login_button_hot");
    m_image3->setCursor(Qt::PointingHandCursor);
    m_image3->hide();
    m_btnOfflineShelf->setGeometry(twipsRect(1110, 1590, 1500, 330));
    m_btnOfflineShelf->setCursor(Qt::PointingHandCursor);
    m_btnOfflineShelf->setStyleSheet(
        QStringLiteral("QPushButton { background: #fff8e7; color: #d2691e; border: 1px solid "
                       "#d2691e; border-radius: 4px; }"));

    // Tracking gives move events without a pressed button; the filter turns them into dragging or
    // into hiding the hot button.
    for (QWidget *tracked : {static_cast<QWidget *>(m_picNotice), m_image1,
                             static_cast<QWidget *>(m_picture3)}) {
        tracked->setMouseTracking(true);
        tracked->installEventFilter(this);
    }

    connect(m_image2, &controls::ImageControl::mouseMoved, m_image3, &QWidget::show);
    connect(m_image3, &controls::ImageControl::clicked, this, &frmClient::login);
    connect(m_txtUserID, &QLineEdit::returnPressed, m_txtPass,
            [this] { m_txtPass->setFocus(Qt::TabFocusReason); });
    connect(m_txtPass, &QLineEdit::returnPressed, this, &frmClient::login);
    connect(m_btnOfflineShelf, &QPushButton::clicked, this, &frmClient::offlineShelfRequested);
    // The minimise button hides the window and leaves the tray icon added in load().
    connect(m_imgMinMove, &controls::ImageControl::clicked, this, &QWidget::hide);
    connect(m_imgCloseMove, &controls::ImageControl::clicked, this, &frmClient::closeWindow);

    // Without a primary screen the window keeps the position the system gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

frmClient::~frmClient() = default;

bool frmClient::event(QEvent *event)
{
    // The login sound starts once the window is painted: Qt Multimedia's start (GStreamer, the
    // sound server) takes a third of the player's start and would otherwise come before it.
    if (event->type() == QEvent::Paint && !m_player && !m_loginSound.isEmpty())
        QTimer::singleShot(0, this, &frmClient::playLoginSound);
    return QWidget::event(event);
}

void frmClient::playLoginSound()
{
    // Not once the login has hidden the window.
    if (m_player || !isVisible())
        return;
    m_player = new MediaPlayer(this);
    m_player->setUrl(m_loginSound);
}

void frmClient::load()
{
    const Store store = Store::current();
    QPixmap notice(store.pic() + "/login.jpg");
    if (!notice.isNull())
        m_picNotice->setPixmap(notice);
    // This path is what the paint check in event() looks for; before load() runs, no sound is
    // scheduled.
    m_loginSound = store.sound() + "/login.mp3";
    programValues().tray.add(this);
    programValues().tray.setTip(QStringLiteral("toviread"));
}

void frmClient::message(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    box.exec();
}

void frmClient::login()
{
    const QString id = m_txtUserID->text().trimmed();
    const QString pw = m_txtPass->text().trimmed();
    // The values are stored before any check, so an empty or rejected attempt still overwrites the
    // previous ones.
    programValues().userId = id;
    programValues().password = pw;
    if (id.isEmpty()) {
        message(QStringLiteral("账号不能为空！"));
        m_txtUserID->setFocus();
        return;
    }
    if (pw.isEmpty()) {
        message(QStringLiteral("密码不能为空！"));
        m_txtPass->setFocus();
        return;
    }
    HttpFailure failure = HttpFailure::None;
    const QString answer = postRequest(Settings::current().clientServer() +
                                           "/login.jsp?keynumber=" + queryValue(id) + "&pass=" +
                                           queryValue(pw) + "&clientType=" +
                                           ProgramValues::kClientType,
                                       QString(), &failure);
    if (failure == HttpFailure::Tls) {
        message(QStringLiteral("无法安全连接服务器"));
        return;
    }
    // No answer at all (refused, timed out, no such host) says nothing about the password.
    if (failure == HttpFailure::Network) {
        message(QStringLiteral("无法连接服务器"));
        // What is already downloaded can still be read.
        emit offlineShelfRequested();
        return;
    }
    // For example, an answer of "1" logs in, "-2" reports a duplicate login, and 0 or any negative
    // value reports a wrong id or password.
    const double number = number::lenientValue(answer);
    if (number > 0) {
        // Hiding and deleteLater() come before the signal, but the object lives until control
        // returns to the event loop, so emitting is still valid. main's QPointer to it turns null
        // afterwards.
        programValues().tray.remove(this);
        if (m_player)
            m_player->close();
        hide();
        deleteLater();
        emit loginAccepted(id, pw);
        return;
    }
    message(number == -2 ? QStringLiteral("不能重复登录！") : QStringLiteral("账号或密码错误！"));
}

void frmClient::showNotice()
{
    // The notice page is shown in a modal window that lives on the stack and ends with this call.
    frmWeb web(this);
    web.WebBrowser1()->navigate(Settings::current().clientServer() + "notice_content.jsp");
    web.showModal();
}

void frmClient::closeWindow()
{
    const Store store = Store::current();
    // The scratch folder is deleted first; deleteFolder quietly gives up on anything it cannot
    // remove.
    if (QFileInfo(store.scratch()).isDir())
        deleteFolder(store.scratch(), false);
    programValues().tray.remove(this);
    endLauncher();
    endProgram();
}

void frmClient::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Corners are rounded again on every activation, with a radius of 10 by 10.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        roundWindow(this, 10, 10);
}

void frmClient::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every resize, including the one before the first show, puts the focus back in the user id
    // field.
    m_txtUserID->setFocus();
}

void frmClient::mouseMoveEvent(QMouseEvent *event)
{
    m_image3->hide();
    QWidget::mouseMoveEvent(event);
}

bool frmClient::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        // Moving over m_image1, the top strip, drags the window; moving over the other tracked
        // widgets hides the hot login button, as mouseMoveEvent does for the window itself.
        if (watched == m_image1)
            dragWindow(this);
        else
            m_image3->hide();
    } else if (event->type() == QEvent::MouseButtonRelease && watched == m_picNotice &&
               static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        showNotice();
        // A left release on the notice picture opens the notice and is consumed, so the label does
        // not handle it further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tv
