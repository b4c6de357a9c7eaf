/*
 * Builds the web page window: a borderless tool window over the screen layout's window area, with
 * a browser filling its browser area and a small panel carrying the close button. The constructor
 * sets up the button, lays everything out and then hands the window and the button to child mode.
 */
#include "player/session/frm_web.h"

#include "controls/image_control.h"
#include "browser/browser.h"
#include "platform/modal.h"
#include "platform/screen_layout.h"
#include "platform/settings.h"
#include "platform/twips.h"
#include "player/session/child_mode.h"


namespace tv {

frmWeb::frmWeb(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      m_browser(new WebBrowser(QUrl(Settings::current().clientServer()), this)),
      m_picture1(new QWidget(this)),
      m_imgCloseMove(new controls::ImageControl(m_picture1))
{
    // With the button at -30 twips and the panel sized to the button's bottom edge, the panel cuts
    // off the button's top 30 twips.
    m_imgCloseMove->setGeometry(0, twipsToPixels(-30), twipsToPixels(240), twipsToPixels(240));
    m_imgCloseMove->setArtwork("button_close");
    m_imgCloseMove->setToolTip(QStringLiteral("退出系统"));
    m_picture1->resize(m_imgCloseMove->width(), m_imgCloseMove->height() + m_imgCloseMove->y());
    connect(m_imgCloseMove, &controls::ImageControl::clicked, this, &QWidget::close);
    layOut();
    installChildMode(*this, {m_imgCloseMove});
}

void frmWeb::layOut()
{
    const ScreenLayout layout = screenLayout(primaryScreenSize(), 300);
    setGeometry(layout.window);
    m_browser->setGeometry(layout.browser);
    m_picture1->move(layout.buttonsLeft, twipsToPixels(60));
    // Kept in front of the browser sibling.
    m_picture1->raise();
}

void frmWeb::showModal()
{
    tv::showModal(this);
}

} // namespace tv
