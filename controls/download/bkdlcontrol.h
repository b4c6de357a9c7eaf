#pragma once

#include "http/transfer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>

class QEventLoop;
class QSaveFile;

namespace tv {

class PropertyBag;

// The download control: downloads one URL into one file, turns the transfer's status reports
// into events, and paints its progress as a bar in ForeColor. The answer streams into a
// private temporary file beside the target, which replaces the target only when the download
// finished (renamed over it); a failed download leaves the earlier file as it was. A target
// that is a symbolic link is never written through.
//
// BeginDownload takes the target (FileURL, SaveFilePath, the file name, the redirect flags) as
// it stands; changes of these properties during the download apply to the next one.
//
// Usage everywhere: set FileURL and SaveFilePath, call BeginDownload(true); the file is then
// under SaveFileName unless the download failed.
class bkDLControl : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(qint16 BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(qint32 BytesRead READ BytesRead)
    Q_PROPERTY(QString CacheFile READ CacheFile)
    Q_PROPERTY(QString ConnectionAddress READ ConnectionAddress)
    Q_PROPERTY(QString MIMEType READ MIMEType)
    Q_PROPERTY(QString RedirectFile READ RedirectFile)
    Q_PROPERTY(qint32 FileSize READ FileSize)
    Q_PROPERTY(QString FileURL READ FileURL WRITE setFileURL)
    Q_PROPERTY(QString SaveFileName READ SaveFileName)
    Q_PROPERTY(QString SaveFilePath READ SaveFilePath WRITE setSaveFilePath)
    Q_PROPERTY(bool FailOnRedirect READ FailOnRedirect WRITE setFailOnRedirect)
    Q_PROPERTY(bool RenameOnRedirect READ RenameOnRedirect WRITE setRenameOnRedirect)
    Q_PROPERTY(bool ShowProgress READ ShowProgress WRITE setShowProgress)

public:
    explicit bkDLControl(QWidget *parent = nullptr);
    // Destroyed during a download: the transfer is cancelled and no event is raised.
    ~bkDLControl() override;

    // The surface. Colours default to the system's button face and button text colours;
    // BorderStyle 1 is a single fixed border, 0 none.
    QColor BackColor() const;
    void setBackColor(const QColor &color);
    QColor ForeColor() const;
    void setForeColor(const QColor &color);
    qint16 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint16 style);

    // The status of the current or last download, reset by each start.
    qint32 BytesRead() const { return m_bytesRead; }
    QString CacheFile() const { return m_cacheFile; }
    QString ConnectionAddress() const { return m_connectionAddress; }
    QString MIMEType() const { return m_mimeType; }
    QString RedirectFile() const { return m_redirectFile; }
    qint32 FileSize() const { return m_fileSize; }

    // Repaints the surface now: background, then the bar.
    void Refresh();

    QString FileURL() const { return m_fileURL; }
    void setFileURL(const QString &url);
    // The file of the running download; when idle, the file the next download would write
    // (or the one the last download wrote, while the properties are unchanged since).
    QString SaveFileName() const { return m_downloading ? m_target.file : m_saveFileName; }
    QString SaveFilePath() const { return m_saveFilePath; }
    void setSaveFilePath(const QString &path);

    // Starts downloading FileURL. False when a download runs already or FileURL or
    // SaveFilePath is empty (nothing else happens), or when the transfer cannot start (then
    // DLComplete(0) and the one message box of the control). With Wait, runs pending events
    // until the download has ended and returns whether the file was written.
    bool BeginDownload(bool Wait = false);
    // Stops a running download: DLCanceled, and no DLComplete.
    void CancelDownload();
    // Why the last download failed in the transfer: HttpFailure::Tls when the server's
    // certificate was refused; None after a download that did not fail there.
    HttpFailure lastFailure() const { return m_lastFailure; }

    bool FailOnRedirect() const { return m_failOnRedirect; }
    void setFailOnRedirect(bool fail);
    // True only when the stored flag is set and FailOnRedirect is false.
    bool RenameOnRedirect() const { return m_renameOnRedirect && !m_failOnRedirect; }
    void setRenameOnRedirect(bool rename);
    bool ShowProgress() const { return m_showProgress; }
    void setShowProgress(bool show);

    // The stored properties: each under its name, defaults not stored.
    void ReadProperties(const PropertyBag &bag);
    void WriteProperties(PropertyBag &bag) const;

signals:
    void Click();
    void DblClick();
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; X, Y in pixels.
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    // Percent is the fraction 0 to 1; 0 when no total was announced.
    void DLProgress(float Percent, qint32 BytesRead, qint32 TotalBytes);
    void DLCanceled();
    void DLError(qint32 E, const QString &Error); // part of the event set; never raised
    // Bytes received once the file is written; 0 when the download failed.
    void DLComplete(qint32 Bytes);
    void DLConnected(const QString &ConnAddr);
    void DLRedirect(const QString &ConnAddr);
    void DLCacheFile(const QString &FileName);
    void DLMIMEType(const QString &MIMEType);
    void DLFileSize(qint32 Bytes);
    void DLBeginDownload();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void onProgress(const QString &tag, tv::Transfer::Status status, const QString &text,
                    qint64 bytesRead, qint64 total);
    void onReceived(const QString &tag, const QByteArray &block);
    void onCompleted(const QString &tag, qint64 bytesRead);
    bool openTargetFile(); // the temporary file beside the target; false when it cannot be
    bool writeBlock(const QByteArray &block); // false when the download has to end
    void repaintProgress();
    void failureEnding();
    void becomeIdle();
    void showStartError(const Transfer::StartError &error);

    // What a download was started with; property changes meanwhile do not touch it.
    struct Target
    {
        QString url;
        QString folder;
        QString file;
        bool failOnRedirect = true;
        bool renameOnRedirect = true;
    };

    Transfer m_transfer;
    Target m_target;                  // of the running or last download
    std::unique_ptr<QSaveFile> m_file; // the running download's data, until committed
    qint64 m_unflushed = 0;            // bytes written since the last writeback started
    qint64 m_unchecked = 0;            // bytes written since the free space was last looked at

    QString m_fileURL;
    QString m_saveFilePath;
    QString m_saveFileName;
    bool m_failOnRedirect = true;
    bool m_renameOnRedirect = true;
    bool m_showProgress = true;
    QColor m_backColor; // invalid: the system colour
    QColor m_foreColor; // invalid: the system colour
    qint16 m_borderStyle = 1;

    bool m_downloading = false;
    bool m_completed = false;
    HttpFailure m_lastFailure = HttpFailure::None;
    float m_fraction = 0.0f;
    qint32 m_fileSize = 0;
    qint32 m_bytesRead = 0;
    QString m_connectionAddress;
    QString m_redirectFile;
    QString m_mimeType;
    QString m_cacheFile;

    QElapsedTimer m_lastPaint;   // invalid before the first paint
    QTimer m_progressRepaint;    // a progress repaint put off until its turn

    QString m_tag;          // the transfer of the running download
    quint64 m_run = 0;      // counts starts: tells a handler's download from a later one
    bool m_doubleClicked = false;
    QList<QEventLoop *> m_waits; // BeginDownload calls waiting for the end
};

} // namespace tv
