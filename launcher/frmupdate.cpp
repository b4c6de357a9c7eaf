#include "launcher/frmupdate.h"

#include "controls/download/bkdlcontrol.h"
#include "launcher/program_file.h"
#include "launcher/requests.h"
#include "platform/number.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/twips.h"
#include "platform/window_shape.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

#include <limits>

namespace tv::launcher {

namespace {

constexpr auto kProgramName = "toviread";
constexpr auto kPlayerFile = "toviread.dll";
constexpr auto kExtractorFile = "pass.dll";
constexpr auto kPlayerArgument = "toviread_client::";
constexpr int kCornerEllipse = 20;

QFont songTi9()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    return font;
}

} // namespace

frmupdate::frmupdate(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      m_store(Store::current()),
      m_clientServer(Settings::current().clientServer()),
      m_downloadServer(Settings::current().downloadServer()),
      m_instance(QString::fromLatin1(kProgramName)),
      m_link(link::kLauncherApplication, link::kLauncherTopic,
             [this](const QString &command) { linkExecute(command); })
{
    setWindowTitle(QString::fromLatin1(kProgramName));
    setFont(songTi9());
    resize(twipsToPixels(5310), twipsToPixels(1080));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_label1 = new QLabel(QString::fromUtf8("正在初始化,请等候....."), this);
    m_label1->setGeometry(twipsRect(420, 90, 2565, 255));
    m_bkDLControl1 = new bkDLControl(this);
    m_bkDLControl1->setGeometry(twipsRect(390, 570, 4515, 345));
    m_bkDLControl1->setFont(songTi9());
    m_text1 = new QLineEdit(this);
    m_text1->setMaxLength(std::numeric_limits<int>::max()); // a whole list, however long
    m_text1->setGeometry(twipsRect(0, 1200, 4515, 285));

    m_timer1.setInterval(5000);
    m_timer2.setInterval(5000);
    m_timer3.setInterval(200);
    connect(&m_timer1, &QTimer::timeout, this, &frmupdate::fetchCovers);
    connect(&m_timer2, &QTimer::timeout, this, &frmupdate::watchPlayer);
    connect(&m_timer3, &QTimer::timeout, this, &frmupdate::runDeferredList);
    m_timer1.start();

    // Only the first launcher serves the link; a second one hands over through it.
    m_prevInstance = !m_instance.tryLock();
    if (!m_prevInstance)
        m_link.listen();
}

frmupdate::~frmupdate() = default;

bool frmupdate::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        roundWindow(this, kCornerEllipse, kCornerEllipse);
    return QWidget::event(event);
}

bool frmupdate::startUp()
{
    // The base addresses were set when the window was made.
    checkPath();

    // The extractor is fetched only when missing.
    if (!QFileInfo::exists(m_store.root() + '/' + kExtractorFile))
        updateProgram(m_downloadServer + "download/common/" + kExtractorFile);

    // The player is fetched when missing or when the server's copy has another size. An
    // installed player whose size query got no answer at all (no connection, a time-out) starts
    // as it is: a download from that server would only wait out its own time-outs first.
    const QString playerUrl = m_downloadServer + "/download/common/" + kPlayerFile;
    const QString playerFile = m_store.root() + '/' + kPlayerFile;
    const QFileInfo player(playerFile);
    if (!player.exists()) {
        updateProgram(playerUrl);
    } else if (const FileSizeAnswer remote = askFileSize(playerUrl);
               remote.failure != HttpFailure::Network
               && number::leadingDigits(remote.size) != player.size()) {
        updateProgram(playerUrl);
    }

    if (m_prevInstance) {
        link::execute(link::kLauncherApplication, link::kLauncherTopic,
                      QStringLiteral("runMain@@@"));
        return false;
    }

    // Without a player, and with a download server that does not answer (asked once more, so
    // that a server that answers but failed the download is not called unreachable), the
    // launcher could only wait hidden for ever: it says so and ends.
    if (!QFileInfo::exists(playerFile)
        && askFileSize(playerUrl).failure == HttpFailure::Network) {
        tell(QStringLiteral("无法连接服务器"));
        return false;
    }

    runPlayer();
    hide();
    m_smallPicList = SendTo(m_clientServer + "/update_content/getSmallPicContent.jsp", QString());
    return true;
}

void frmupdate::updateProgram(const QString &url)
{
    show();
    if (installProgramFile(*m_bkDLControl1, url, m_store, Settings::current().updateKey())
        || m_bkDLControl1->lastFailure() != HttpFailure::Tls || m_secureFailureShown)
        return;
    // A server whose certificate is refused is not used at all; the person learns why once.
    m_secureFailureShown = true;
    tell(QStringLiteral("无法安全连接服务器"));
}

void frmupdate::tell(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    box.exec();
}

void frmupdate::checkPath()
{
    m_store.createFolders();
}

void frmupdate::quit()
{
    m_stopFlag = 1;
    m_timer1.stop();
    m_timer2.stop();
    m_timer3.stop();
    m_bkDLControl1->CancelDownload();
    m_link.close();
    QCoreApplication::quit();
}

void frmupdate::runPlayer()
{
    const qint64 pid = process::start(
        m_store.root() + '/' + kPlayerFile,
        {QString::fromLatin1(kPlayerArgument) + QCoreApplication::applicationDirPath()});
    if (pid > 0)
        m_playerProcessId = pid;
}

} // namespace tv::launcher
