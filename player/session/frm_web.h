#pragma once

#include <QWidget>

namespace tv {

namespace controls { class ImageControl; }
class WebBrowser;

// The web page window: a full-screen borderless browser with a close button at the top
// right. It does not navigate by itself; the caller points WebBrowser1 at a page (or not)
// and shows the window modally.
class frmWeb : public QWidget
{
    Q_OBJECT
public:
    explicit frmWeb(QWidget *parent = nullptr);

    WebBrowser *WebBrowser1() const { return m_browser; }

    // Shows the window modally; returns when it has been closed.
    void showModal();

private:
    void layOut();

    WebBrowser *m_browser;
    QWidget *m_picture1;
    controls::ImageControl *m_imgCloseMove;
};

} // namespace tv
