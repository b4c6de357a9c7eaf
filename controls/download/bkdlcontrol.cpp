#include "controls/download/bkdlcontrol.h"

#include "controls/download/save_file_name.h"
#include "controls/vb_mouse.h"
#include "platform/property_bag.h"
#include "platform/settings.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>

#include <limits>

#include <fcntl.h>

namespace tv {

namespace {

// Progress is repainted at most this often; the last state is always painted.
constexpr qint64 kProgressRepaintMs = 100;

// Received data is handed to the disk's writeback in steps of this size.
constexpr qint64 kWritebackBytes = qint64(8) << 20;

// A download ends as failed rather than leave its file system less free space than this; the
// space is looked at before the first block and then after every step of this size.
constexpr qint64 kMinFreeBytes = qint64(256) << 20;
constexpr qint64 kFreeSpaceCheckBytes = qint64(4) << 20;

bool enoughFreeSpace(const QString &file)
{
    const QStorageInfo storage(QFileInfo(file).absolutePath());
    return storage.isValid() && storage.bytesAvailable() >= kMinFreeBytes;
}

// The control's counters are 32-bit; larger values saturate.
qint32 toLong(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

// True when path is a symbolic link, dangling or not: a download never writes through one.
bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

QString colorText(const QColor &color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}

} // namespace

bkDLControl::bkDLControl(QWidget *parent) : QFrame(parent)
{
    setMouseTracking(true);
    setBorderStyle(1);
    connect(&m_transfer, &Transfer::progress, this, &bkDLControl::onProgress);
    connect(&m_transfer, &Transfer::received, this, &bkDLControl::onReceived);
    connect(&m_transfer, &Transfer::completed, this, &bkDLControl::onCompleted);
    m_progressRepaint.setSingleShot(true);
    connect(&m_progressRepaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bkDLControl::~bkDLControl()
{
    m_file.reset(); // an unfinished download leaves no file behind
    if (m_downloading) {
        m_transfer.cancel(m_tag);
        m_downloading = false;
        for (QEventLoop *loop : std::as_const(m_waits))
            loop->quit();
    }
}

QColor bkDLControl::BackColor() const
{
    return m_backColor.isValid() ? m_backColor : palette().color(QPalette::Button);
}

void bkDLControl::setBackColor(const QColor &color)
{
    m_backColor = color;
    update();
}

QColor bkDLControl::ForeColor() const
{
    return m_foreColor.isValid() ? m_foreColor : palette().color(QPalette::ButtonText);
}

void bkDLControl::setForeColor(const QColor &color)
{
    m_foreColor = color;
    update();
}

void bkDLControl::setBorderStyle(qint16 style)
{
    m_borderStyle = style;
    setFrameStyle(style == 0 ? QFrame::NoFrame : QFrame::WinPanel | QFrame::Sunken);
    update();
}

void bkDLControl::Refresh()
{
    repaint();
}

void bkDLControl::setFileURL(const QString &url)
{
    m_fileURL = url;
    m_saveFileName = saveFileNameFor(m_fileURL, m_saveFilePath);
}

void bkDLControl::setSaveFilePath(const QString &path)
{
    m_saveFilePath = path;
    m_saveFileName = saveFileNameFor(m_fileURL, m_saveFilePath);
}

void bkDLControl::setFailOnRedirect(bool fail)
{
    m_failOnRedirect = fail;
}

void bkDLControl::setRenameOnRedirect(bool rename)
{
    m_renameOnRedirect = rename;
}

void bkDLControl::setShowProgress(bool show)
{
    m_showProgress = show;
    update();
}

bool bkDLControl::BeginDownload(bool Wait)
{
    if (m_downloading)
        return false;
    if (m_fileURL.isEmpty() || m_saveFilePath.isEmpty())
        return false;
    const Target target{m_fileURL, m_saveFilePath, m_saveFileName, m_failOnRedirect,
                        RenameOnRedirect()};
    const QString tag = target.file;
    m_transfer.setLengthCap(Settings::current().maxDownloadBytes());
    if (const auto error = m_transfer.start(target.url, tag)) {
        const QPointer<bkDLControl> self(this);
        failureEnding();
        if (self)
            showStartError(*error);
        return false;
    }
    m_target = target;
    m_tag = tag;
    ++m_run;
    m_downloading = true;
    m_fileSize = 0;
    m_bytesRead = 0;
    m_connectionAddress.clear();
    m_cacheFile.clear();
    m_redirectFile.clear();
    m_mimeType.clear();
    m_completed = false;
    m_lastFailure = HttpFailure::None;
    if (!Wait)
        return true;

    // Events run until the download ends; a handler may destroy the control meanwhile.
    const QPointer<bkDLControl> self(this);
    while (self && m_downloading) {
        QEventLoop loop;
        m_waits.append(&loop);
        loop.exec();
        if (self)
            m_waits.removeOne(&loop);
    }
    return self && m_completed;
}

void bkDLControl::CancelDownload()
{
    if (!m_downloading)
        return;
    m_transfer.cancel(m_tag);
    m_file.reset();
    m_fraction = 0.0f;
    update();
    becomeIdle();
    emit DLCanceled();
}

void bkDLControl::ReadProperties(const PropertyBag &bag)
{
    setBackColor(QColor(bag.read(QStringLiteral("BackColor"), QString()).toString()));
    setForeColor(QColor(bag.read(QStringLiteral("ForeColor"), QString()).toString()));
    setEnabled(bag.read(QStringLiteral("Enabled"), true).toBool());
    const QString font = bag.read(QStringLiteral("Font"), QString()).toString();
    if (QFont stored; !font.isEmpty() && stored.fromString(font))
        setFont(stored);
    setBorderStyle(static_cast<qint16>(bag.read(QStringLiteral("BorderStyle"), 1).toInt()));
    setFileURL(bag.read(QStringLiteral("FileURL"), QString()).toString());
    setSaveFilePath(bag.read(QStringLiteral("SaveFilePath"), QString()).toString());
    setFailOnRedirect(bag.read(QStringLiteral("FailOnRedirect"), true).toBool());
    setRenameOnRedirect(bag.read(QStringLiteral("RenameOnRedirect"), true).toBool());
    setShowProgress(bag.read(QStringLiteral("ShowProgress"), true).toBool());
}

void bkDLControl::WriteProperties(PropertyBag &bag) const
{
    bag.write(QStringLiteral("BackColor"), colorText(m_backColor), QString());
    bag.write(QStringLiteral("ForeColor"), colorText(m_foreColor), QString());
    bag.write(QStringLiteral("Enabled"), isEnabled(), true);
    // The container's font is the default; only a font set on the control is stored.
    bag.write(QStringLiteral("Font"),
              testAttribute(Qt::WA_SetFont) ? font().toString() : QString(), QString());
    bag.write(QStringLiteral("BorderStyle"), int(m_borderStyle), 1);
    bag.write(QStringLiteral("FileURL"), m_fileURL, QString());
    bag.write(QStringLiteral("SaveFilePath"), m_saveFilePath, QString());
    bag.write(QStringLiteral("FailOnRedirect"), m_failOnRedirect, true);
    bag.write(QStringLiteral("RenameOnRedirect"), m_renameOnRedirect, true);
    bag.write(QStringLiteral("ShowProgress"), m_showProgress, true);
}

void bkDLControl::onProgress(const QString &tag, Transfer::Status status, const QString &text,
                             qint64 bytesRead, qint64 total)
{
    if (!m_downloading || tag != m_tag)
        return;
    const QPointer<bkDLControl> self(this);
    switch (status) {
    case Transfer::Error:
        m_lastFailure = m_transfer.lastFailure();
        failureEnding();
        break;
    case Transfer::Connecting:
        m_connectionAddress = text;
        emit DLConnected(text);
        break;
    case Transfer::Redirecting:
        m_redirectFile = text;
        if (m_target.failOnRedirect) {
            m_transfer.cancel(m_tag);
            failureEnding();
        } else {
            const QString transfer = m_tag;
            emit DLRedirect(text);
            if (self)
                m_transfer.followRedirect(transfer);
        }
        break;
    case Transfer::BeginDownloadData:
        m_fileSize = toLong(total);
        emit DLFileSize(m_fileSize);
        if (self)
            emit DLBeginDownload();
        break;
    case Transfer::DownloadingData:
    case Transfer::EndDownloadData:
        m_fraction = total < 1 ? 0.0f : static_cast<float>(double(bytesRead) / double(total));
        m_bytesRead = toLong(bytesRead);
        emit DLProgress(m_fraction, m_bytesRead, toLong(total));
        break;
    case Transfer::MimeTypeAvailable:
        m_mimeType = text;
        emit DLMIMEType(text);
        break;
    default: // CacheFileNameAvailable: the transfer layer never reports it
        break;
    }
    if (self)
        repaintProgress();
}

void bkDLControl::repaintProgress()
{
    // A repaint of a window that holds the embedded browser composes that whole window, which
    // takes milliseconds with software rendering, and a near server reports progress far more
    // often than anyone can see it: the repaints that come too soon are put off and merged.
    if (m_progressRepaint.isActive())
        return;
    const qint64 since = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kProgressRepaintMs;
    if (since >= kProgressRepaintMs)
        update();
    else
        m_progressRepaint.start(int(kProgressRepaintMs - since));
}

bool bkDLControl::openTargetFile()
{
    if (!m_redirectFile.isEmpty() && m_target.renameOnRedirect)
        m_target.file = saveFileNameFor(m_redirectFile, m_target.folder);
    if (isLink(m_target.file))
        return false;
    // Written beside the target, flushed and renamed over it at the end.
    if (!enoughFreeSpace(m_target.file))
        return false;
    m_file = std::make_unique<QSaveFile>(m_target.file);
    m_unflushed = 0;
    m_unchecked = 0;
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_file.reset();
        return false;
    }
    return true;
}

bool bkDLControl::writeBlock(const QByteArray &block)
{
    if ((!m_file && !openTargetFile()) || m_file->write(block) != block.size())
        return false;
    // The data goes to disk while more arrives, so the flush at the end finds little left.
    m_unflushed += block.size();
    if (m_unflushed >= kWritebackBytes) {
        m_unflushed = 0;
        if (m_file->flush())
            ::sync_file_range(m_file->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // Checked in steps: looking at the file system costs a system call.
    m_unchecked += block.size();
    if (m_unchecked >= kFreeSpaceCheckBytes) {
        m_unchecked = 0;
        return m_file->flush() && enoughFreeSpace(m_target.file);
    }
    return true;
}

void bkDLControl::onReceived(const QString &tag, const QByteArray &block)
{
    if (!m_downloading || tag != m_tag)
        return;
    if (!writeBlock(block)) {
        m_transfer.cancel(m_tag);
        failureEnding();
    }
}

void bkDLControl::onCompleted(const QString &tag, qint64 bytesRead)
{
    if (!m_downloading || tag != m_tag)
        return;
    // A link put in the target's place meanwhile is not replaced either.
    if (bytesRead == 0 || !m_file || isLink(m_target.file) || !m_file->commit()) {
        failureEnding();
        return;
    }
    m_file.reset();
    // While the properties are as the download found them, SaveFileName names what it wrote.
    if (m_fileURL == m_target.url && m_saveFilePath == m_target.folder)
        m_saveFileName = m_target.file;
    m_completed = true;
    const QPointer<bkDLControl> self(this);
    const quint64 run = m_run;
    emit DLComplete(toLong(bytesRead));
    if (!self || !m_downloading || run != m_run)
        return; // the handler cancelled, or started another download
    // A cache copy exists only where the transfer layer reported one.
    if (!m_cacheFile.isEmpty() && !QFile::remove(m_cacheFile)) {
        failureEnding();
        return;
    }
    becomeIdle();
}

void bkDLControl::failureEnding()
{
    m_file.reset(); // the temporary file goes; the target stays as it was
    m_fraction = 0.0f;
    update();
    becomeIdle();
    emit DLComplete(0);
}

void bkDLControl::becomeIdle()
{
    m_downloading = false;
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

void bkDLControl::showStartError(const Transfer::StartError &error)
{
    const QString number = QString::number(error.number);
    // Owned by the control; gone with it if a handler destroys the control meanwhile.
    const QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("bkDLControl Internal Error: ") + number,
                        number + QStringLiteral("Error: \r\n") + error.description,
                        QMessageBox::Ok, this);
    box->exec();
    delete box.data();
}

void bkDLControl::paintEvent(QPaintEvent *)
{
    m_lastPaint.start();
    QPainter painter(this);
    painter.fillRect(rect(), BackColor());
    if (m_showProgress && m_fraction > 0.0f) {
        const QRect area = contentsRect();
        painter.fillRect(QRectF(area.topLeft(), QSizeF(area.width() * double(m_fraction),
                                                       area.height())),
                         ForeColor());
    }
    drawFrame(&painter);
}

void bkDLControl::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    emit MouseDown(qint16(controls::vbButton(event->button())),
                   qint16(controls::vbShift(event->modifiers())), float(at.x()),
                   float(at.y()));
}

void bkDLControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    emit MouseMove(qint16(controls::vbButton(event->buttons())),
                   qint16(controls::vbShift(event->modifiers())), float(at.x()),
                   float(at.y()));
}

void bkDLControl::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const QPointer<bkDLControl> self(this);
    emit MouseUp(qint16(controls::vbButton(event->button())),
                 qint16(controls::vbShift(event->modifiers())), float(at.x()),
                 float(at.y()));
    if (!self)
        return;
    // The second release of a double click raises no Click, as on Windows.
    const bool clicked = !m_doubleClicked && rect().contains(at.toPoint());
    m_doubleClicked = false;
    if (clicked)
        emit Click();
}

void bkDLControl::mouseDoubleClickEvent(QMouseEvent *)
{
    m_doubleClicked = true;
    emit DblClick();
}

} // namespace tv
