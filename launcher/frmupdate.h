#pragma once

#include "platform/instance.h"
#include "platform/link.h"
#include "platform/store.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace tv {
class bkDLControl;
}

namespace tv::launcher {

// The launcher's window and the whole launcher: the start-up sequence that installs and
// starts the player, the link server the player sends its commands to, and the background
// downloads that fill the local store. Visible only while a program file downloads.
class frmupdate : public QWidget
{
    Q_OBJECT

public:
    explicit frmupdate(QWidget *parent = nullptr);
    ~frmupdate() override;

    // The start-up sequence; a failing step is skipped and the next one runs. False when this
    // launcher ends now: another launcher was running and has been handed over to, or no
    // player is installed and the download server cannot be reached (said in a message box).
    bool startUp();

    // Creates the missing folders of the local store.
    void checkPath();
    // The end when asked from outside: the running list stops, its download is cancelled,
    // the timers and the link stop, and the event loop ends; the lock and the link's socket
    // go with this window.
    void quit();
    // Starts the player from the store root and records its process id.
    void runPlayer();

    // The link server's execute event: one command string, run before it is answered.
    void linkExecute(const QString &command);
    // Builds the session-end request and starts watching the player process.
    void setExitRequest(const QString &userType, const QString &keynumber, const QString &pass);

    // Background content sync.
    void downloadRes(const QString &url, const QString &content);
    void downloadOther(const QString &url, const QString &respath, const QString &localPath);
    void downloadPic(const QString &picname);

    QLabel *Label1() const { return m_label1; }
    bkDLControl *bkDLControl1() const { return m_bkDLControl1; }
    QLineEdit *Text1() const { return m_text1; } // the current list text, below the visible area
    const QTimer &Timer1() const { return m_timer1; } // the one-time cover job, 5000 ms
    const QTimer &Timer2() const { return m_timer2; } // the player watch, 5000 ms
    const QTimer &Timer3() const { return m_timer3; } // the deferred resource list, 200 ms

protected:
    bool event(QEvent *event) override;

private:
    void fetchCovers();     // Timer1: fetches the missing cover pictures once
    void watchPlayer();     // Timer2: posts the session end once the player has gone
    void runDeferredList(); // Timer3: runs the resource list a link command left

    // Whether a background list must stop before its next element: stopFlag is 1, which this
    // consumes (sets to 0).
    bool takeStop();

    // Shows the window and installs the program file at url when its signature verifies. A
    // download server whose certificate is refused is said once, in a message box.
    void updateProgram(const QString &url);
    // Shows text in the launcher's message box, titled "提示", until it is closed.
    void tell(const QString &text);

    // The launcher's state for its whole life.
    const Store m_store;
    const QString m_clientServer;   // the client server base address
    const QString m_downloadServer; // the download server base address
    InstanceLock m_instance;
    bool m_prevInstance = false;
    link::Server m_link;
    QString m_smallPicList; // the cover list fetched at start-up
    qint64 m_playerProcessId = 0;
    qint16 m_stopFlag = 0;
    bool m_secureFailureShown = false;
    QString m_exitUrl;
    QString m_pendingUrl;
    QString m_pendingContent;

    QLabel *m_label1 = nullptr;
    bkDLControl *m_bkDLControl1 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer3;
};

} // namespace tv::launcher
