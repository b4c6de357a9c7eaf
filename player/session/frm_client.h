#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tv {

namespace controls { class ImageControl; }
class MediaPlayer;

// The login window: the notice picture, the greeting, user id and password, checked against
// the client server. A successful login hands over to the catalog window (loginAccepted).
class frmClient : public QWidget
{
    Q_OBJECT
public:
    explicit frmClient(QWidget *parent = nullptr);
    ~frmClient() override;

    // The load steps: notice picture, greeting, tray icon.
    void load();

    // The login of the button and of Enter in the password field.
    void login();

    QLineEdit *txtUserID() const { return m_txtUserID; }
    QLineEdit *txtPass() const { return m_txtPass; }
    controls::ImageControl *Image2() const { return m_image2; }
    controls::ImageControl *Image3() const { return m_image3; }
    controls::ImageControl *imgMinMove() const { return m_imgMinMove; }
    controls::ImageControl *imgCloseMove() const { return m_imgCloseMove; }
    QLabel *picNotice() const { return m_picNotice; }
    QPushButton *btnOfflineShelf() const { return m_btnOfflineShelf; }

signals:
    // The login succeeded: the tray icon is gone and the window is unloading. The program
    // loads the catalog window, registers there and shows it.
    void loginAccepted(const QString &userId, const QString &password);
    // The user asked for the books already downloaded (the button "离线书架"), or the client
    // server could not be reached: the program shows the offline shelf.
    void offlineShelfRequested();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeWindow();
    void showNotice();
    void playLoginSound();
    void message(const QString &text);

    QLabel *m_picNotice;
    QWidget *m_image1;
    QWidget *m_picture2;
    controls::ImageControl *m_imgMinMove;
    controls::ImageControl *m_imgCloseMove;
    QLabel *m_picture3;
    QLineEdit *m_txtUserID;
    QLineEdit *m_txtPass;
    controls::ImageControl *m_image2;
    controls::ImageControl *m_image3;
    QPushButton *m_btnOfflineShelf;
    MediaPlayer *m_player = nullptr; // made for the login sound, after the first paint
    QString m_loginSound;
};

} // namespace tv
