/*
 * Runs the product in real processes for end-to-end tests and drives and watches it from outside.
 * SetUp makes the temporary root with its owner-only runtime folder and home, clears the test's
 * artifacts folder and starts a sound server. servePrograms must run before writeSettings, which
 * writes the public key it keeps; startServer must also come first when writeSettings is given no
 * bases, since it reads them from m_server, and prepareProduct keeps that order. startLauncher
 * hands each program productEnvironment; waitForPlayer records the player's process id, which
 * waitForWindow then filters windows by. TearDown kills every launcher and player and, on failure,
 * copies the logs.
 */
#include "tests/e2e/product_fixture.h"

#include "player/content/page_templates.h"
#include "platform/wait.h"
#include "tests/support/support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <csignal>

namespace tv::test::e2e {

namespace {

// The catalog page's background (the demo's register page).
constexpr QRgb kCatalogBackground = 0xfff8e7;
// The demo catalog's animation links, in one row below the shelf.
constexpr std::array<QPoint, 3> kAnimationLinks{QPoint{93, 619}, QPoint{208, 619},
                                                QPoint{324, 619}};
// The shelf's book links on the demo catalog page, at the 1280 x 800 screen: cards 240 pixels
// wide and 280 apart; the covers' middle.
constexpr int kShelfFirstCentre = 163;
constexpr int kShelfCardStep = 280;
constexpr int kShelfCoverMiddle = 340;

// Returns the tool's standard output. On a timeout, a crash or a nonzero exit it kills the
// process, waits up to 2 s, sets *error to the command line and its standard error, and returns an
// empty string. error must not be null, and success leaves it untouched, so callers pass it in
// empty.
QString runToolText(const QString &program, const QStringList &args,
                    const QProcessEnvironment &env, int timeoutMs, QString *error)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, args);
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        // After a timeout the tool is still running; killing it keeps it from outliving the test.
        tool.kill();
        tool.waitForFinished(2000);
        *error = program + " " + args.join(' ') + " failed: "
            + QString::fromLocal8Bit(tool.readAllStandardError());
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// Names the test's artifacts folder, e.g. "Suite/Foo.Bar/0" becomes "Suite-Foo.Bar-0".
QString testName()
{
    const auto *info = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have "/" in their names; the folder keeps one level.
    QString name = QString::fromLatin1(info->test_suite_name()) + '.'
        + QString::fromLatin1(info->name());
    return name.replace('/', '-');
}

// QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

void ProductTest::SetUp()
{
    // Each skip happens before anything is created, which leaves m_artifacts empty.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no display: run under scripts/headless.sh (scripts/test.sh does)";
    for (const char *tool : {"xdotool", "parec", "pactl", "pulseaudio"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(m_data.error().isEmpty()) << qPrintable(m_data.error());
    const QString run = m_root.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(run));
    // XDG_RUNTIME_DIR must be readable and writable only by its owner.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(m_root.path() + "/home"));

    m_artifacts = artifactsDir() + "/e2e/" + testName();
    // Cleared, so screenshots from an earlier run of the same test do not mix with this run's.
    QDir(m_artifacts).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(m_artifacts));

    m_sound = std::make_unique<SoundServer>();
    ASSERT_TRUE(m_sound->error().isEmpty()) << qPrintable(m_sound->error());
}

void ProductTest::TearDown()
{
    // Taken before the processes are killed, so it shows the screen as the failure left it.
    if (HasFailure())
        screenshot(QStringLiteral("at-failure"));
    for (const auto &launcher : m_launchers) {
        if (launcher->state() != QProcess::NotRunning) {
            launcher->kill();
            launcher->waitForFinished(5000);
        }
    }
    // The players this test's launchers started: only those run the drive's program file.
    for (qint64 pid : processesOf(installedPlayer()))
        ::kill(pid_t(pid), SIGKILL);
    // Copied after every process is gone, so the logs hold all they wrote.
    if (HasFailure())
        keepLogs();
}

void ProductTest::keepLogs()
{
    // Copy failures are ignored; a log that was never written just stays missing.
    copyFile(m_root.path() + "/launcher.log", m_artifacts + "/launcher-and-player.log");
    if (m_server)
        copyFile(m_server->logPath(), m_artifacts + "/requests.jsonl");
    if (m_nginx) {
        copyFile(m_nginx->accessLog(), m_artifacts + "/nginx-access.log");
        copyFile(m_nginx->errorLog(), m_artifacts + "/nginx-error.log");
        copyFile(m_nginx->clientAccessLog(), m_artifacts + "/nginx-client-access.log");
        copyFile(m_nginx->clientErrorLog(), m_artifacts + "/nginx-client-error.log");
    }
}

// keygen prints lines of the form "private HEX" and "public HEX". Each match fills privateKey or
// m_publicKey, and a later line of the same kind overwrites an earlier one. writeSettings later
// writes the public key as UpdateKey.
void ProductTest::servePrograms(const QString &player, const QString &extractor)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString error;
    const QString pack = binDir() + "/toviread-pack";
    const QString keys = runToolText(pack, {"keygen"}, env, 20000, &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    static const QRegularExpression line(QStringLiteral("^(private|public) ([0-9a-f]+)$"),
                                         QRegularExpression::MultilineOption);
    QString privateKey;
    for (auto it = line.globalMatch(keys); it.hasNext();) {
        const auto match = it.next();
        (match.captured(1) == "private" ? privateKey : m_publicKey) = match.captured(2);
    }
    ASSERT_FALSE(privateKey.isEmpty());
    ASSERT_FALSE(m_publicKey.isEmpty());
    // The key goes to the tool in its environment, never on its command line.
    env.insert("TOVIREAD_SIGNING_KEY", privateKey);
    const QString common = m_data.path() + "/download/common/";
    ASSERT_TRUE(QDir().mkpath(common));
    // The player is served as toviread.dll and the extractor as pass.dll. Each file is signed with
    // the name it is installed as.
    for (const auto &[program, name] : {std::pair{player, QStringLiteral("toviread.dll")},
                                        std::pair{extractor, QStringLiteral("pass.dll")}}) {
        ASSERT_TRUE(copyFile(program, common + name)) << qPrintable(program);
        // error is still empty here, since the keygen assertion passed, so a sign failure is the
        // only thing that can set it.
        runToolText(pack, {"sign", common + name, name}, env, 20000, &error);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    }
}

// Replacing m_server destroys any server started before it.
void ProductTest::startServer(const QStringList &extraArgs)
{
    m_server = std::make_unique<ReferenceServer>(m_data.path(), extraArgs);
    ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
}

void ProductTest::writeSettings(const QString &downloadBase, const QString &clientBase,
                                const QString &caFile)
{
    // Kept so later steps know which download base the settings name.
    m_downloadBase = downloadBase.isEmpty() ? m_server->downloadBase() : downloadBase;
    QFile ini(m_root.path() + "/toviread.ini");
    // WriteOnly truncates, so this replaces any settings file written before.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[General]\nClientServer=%1\nDownloadServer=%2\nDrive=%3\n"
                             "UpdateKey=%4\n")
                  .arg(clientBase.isEmpty() ? m_server->clientBase() : clientBase,
                       m_downloadBase, drive(), m_publicKey)
                  .toUtf8());
    // Written only when given; with no CaFile line, nothing trusts the test's CA.
    if (!caFile.isEmpty())
        ini.write(QStringLiteral("CaFile=%1\n").arg(caFile).toUtf8());
}

// Appends after writeSettings' keys, so the lines land in its [General] group. Nothing adds line
// endings, so the caller must end each line with "\n".
void ProductTest::addSettings(const QString &lines)
{
    QFile ini(m_root.path() + "/toviread.ini");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(lines.toUtf8());
}

// The helpers' ASSERTs only return from the helper, so ASSERT_NO_FATAL_FAILURE stops the test at
// the first failing step.
void ProductTest::prepareProduct(DownloadServer downloads)
{
    if (downloads == DownloadServer::Nginx) {
        prepareProductOverTls(NginxServer::Certificate::Valid, true);
        return;
    }
    ASSERT_NO_FATAL_FAILURE(
        servePrograms(binDir() + "/toviread-player", binDir() + "/toviread-pass"));
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(writeSettings());
}

void ProductTest::prepareProductOverTls(NginxServer::Certificate certificate, bool trustCa)
{
    if (NginxServer::program().isEmpty())
        GTEST_SKIP() << "nginx is not installed";
    ASSERT_NO_FATAL_FAILURE(
        servePrograms(binDir() + "/toviread-player", binDir() + "/toviread-pass"));
    ASSERT_NO_FATAL_FAILURE(startServer());
    // nginx serves the data folder and fronts the reference server's client port.
    m_nginx = std::make_unique<NginxServer>(
        m_data.path(), quint16(QUrl(m_server->clientBase()).port()), certificate);
    ASSERT_TRUE(m_nginx->isRunning()) << qPrintable(m_nginx->error());
    ASSERT_NO_FATAL_FAILURE(writeSettings(m_nginx->base(), m_nginx->clientBase(),
                                          trustCa ? m_nginx->caFile() : QString()));
}

// The TOVIREAD_ variables are removed first and TOVIREAD_CONFIG inserted afterwards, so the loop
// cannot drop it. HOME and XDG_RUNTIME_DIR point inside the temporary root. Removing
// QT_QPA_PLATFORM and PULSE_SINK leaves the programs on the X display and the test sound server's
// default sink.
QProcessEnvironment ProductTest::productEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the settings file speaks: no setting of the test's own environment leaks in.
    for (const QString &name : env.keys()) {
        if (name.startsWith("TOVIREAD_"))
            env.remove(name);
    }
    env.insert("TOVIREAD_CONFIG", m_root.path() + "/toviread.ini");
    env.insert("XDG_RUNTIME_DIR", m_root.path() + "/run");
    env.insert("HOME", m_root.path() + "/home");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("PULSE_SERVER", m_sound->address());
    env.remove("PULSE_SINK");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// An empty program means the built launcher. Several launchers in one test append to the same log.
QProcess &ProductTest::startLauncher(const QString &program)
{
    auto launcher = std::make_unique<QProcess>();
    launcher->setProcessEnvironment(productEnvironment());
    // The player inherits the launcher's output, so one log holds both.
    launcher->setProcessChannelMode(QProcess::MergedChannels);
    launcher->setStandardOutputFile(m_root.path() + "/launcher.log", QIODevice::Append);
    launcher->start(program.isEmpty() ? binDir() + "/toviread" : program, {});
    // EXPECT rather than ASSERT, because the method must still return a process. It is kept in
    // m_launchers either way, so TearDown kills it.
    EXPECT_TRUE(launcher->waitForStarted(10000)) << qPrintable(launcher->errorString());
    m_launchers.push_back(std::move(launcher));
    return *m_launchers.back();
}

qint64 ProductTest::waitForPlayer(int ms)
{
    // The id known before waiting is skipped. After a restart the old player may still be listed
    // until it exits, and this avoids returning it. On timeout m_playerPid stays unchanged and 0
    // is returned.
    const qint64 known = m_playerPid;
    const bool started = waitUntil(
        [&] {
            for (qint64 pid : processesOf(installedPlayer())) {
                if (pid != known) {
                    m_playerPid = pid;
                    return true;
                }
            }
            return false;
        },
        ms);
    return started ? m_playerPid : 0;
}

ScreenWindow ProductTest::waitForWindow(const std::function<bool(const ScreenWindow &)> &accept,
                                        int ms)
{
    ScreenWindow found;
    waitUntil(
        [&] {
            // Only windows of m_playerPid count, so waitForPlayer must have found the player
            // first. On timeout the returned window has an empty id.
            for (const ScreenWindow &window : visibleWindows(m_playerPid)) {
                if (accept(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

void ProductTest::logInAsDemoUser()
{
    ASSERT_NE(waitForPlayer(), 0) << "the launcher did not start the player";
    const ScreenWindow login = waitForWindow(
        [](const ScreenWindow &w) { return w.geometry.size() == kLoginWindow; }, 30000);
    ASSERT_FALSE(login.id.isEmpty()) << "no login window";
    screenshot(QStringLiteral("login-window"));
    // The user id field (the window gives it the focus); then the password field.
    const QPoint userField = login.geometry.topLeft() + QPoint(170, 131);
    ASSERT_TRUE(click(userField));
    ASSERT_TRUE(typeText(QString::fromLatin1(kDemoUser)));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(typeText(QString::fromLatin1(kDemoPassword)));
    screenshot(QStringLiteral("login-typed"));
    // A login after an earlier one in the same test must load the catalog anew.
    const qsizetype catalogLoads = requestsTo("/register.jsp").size();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/register.jsp").size() > catalogLoads; }, 20000))
        << "the login did not load the catalog";
    ASSERT_TRUE(waitForCatalogPage()) << "the catalog page was not painted";
    screenshot(QStringLiteral("catalog"));
}

// Needs 30-pixel strips at both the top and the bottom, so a screen with the page only partly
// painted does not count.
bool ProductTest::isCatalogOnScreen(const QImage &screen)
{
    // Top and bottom strips of the page's colour, on a screen of any size.
    return !screen.isNull()
        && isMostlyColour(screen, QRect(0, 0, screen.width(), 30), kCatalogBackground, 4)
        && isMostlyColour(screen, QRect(0, screen.height() - 30, screen.width(), 30),
                          kCatalogBackground, 4);
}

bool ProductTest::waitForCatalogPage(int ms)
{
    return waitUntil([&] { return isCatalogOnScreen(grabScreen()); }, ms);
}

void ProductTest::clickBookLink(int book)
{
    ASSERT_TRUE(click(bookLinkPosition(book)));
}

QPoint ProductTest::bookLinkPosition(int book)
{
    // One card step per book from the first centre, e.g. book 3 gives (163 + 2 × 280, 340) = (723,
    // 340). book is not checked; 0 would give x = −117.
    return {kShelfFirstCentre + (book - 1) * kShelfCardStep, kShelfCoverMiddle};
}

bool ProductTest::waitForBookWindow(int ms)
{
    // The 60 × 40 corner at the bottom left must be black, and the top strip must no longer be the
    // catalog's colour.
    return waitUntil(
        [&] {
            const QImage screen = grabScreen();
            // Black around the book frame, and no longer the catalog's page.
            return !screen.isNull()
                && isMostlyColour(screen, QRect(0, screen.height() - 40, 60, 40), qRgb(0, 0, 0))
                && !isMostlyColour(screen, QRect(0, 0, screen.width(), 30), kCatalogBackground, 4);
        },
        ms);
}

QImage ProductTest::turnPage(const QString &keyName, const QImage &before, const QString &step)
{
    // Returns null without waiting if the pointer move or the key press fails.
    if (!moveMouse(kSpread.center()) || !key(keyName))
        return {};
    // A turn between two pages with the same picture (a page that could not be fetched keeps
    // the picture shown before) may go by between two grabs: its page number tells it then.
    const bool turned = waitUntil(
        [&] {
            const QImage screen = grabScreen();
            // A turn counts when over 30% of the spread differs or over 1% of the page number box
            // does.
            return differingShare(before, screen, kSpread) > 0.3
                || differingShare(before, screen, kPageNumber) > 0.01;
        },
        15000);
    if (!turned)
        return {};
    // Even after a turn, a spread that never settles returns null and saves nothing.
    const QImage settled = settledScreen();
    if (!settled.isNull())
        settled.save(m_artifacts + '/' + step + ".png");
    return settled;
}

QImage ProductTest::settledScreen(int ms)
{
    // Grabs every 200 ms and compares each with the one before. Inside kSpread, under 0.2% change
    // counts as still; a timeout returns null.
    QImage previous = grabScreen();
    QImage current;
    const bool settled = waitUntil(
        [&] {
            wait::waitMs(200);
            current = grabScreen();
            const bool still = differingShare(previous, current, kSpread) < 0.002;
            previous = current;
            return still;
        },
        ms);
    return settled ? current : QImage();
}

QStringList ProductTest::archivesDifferingFromServer() const
{
    QStringList differing;
    // Only names present in the store are checked, including hidden files; archives the store
    // lacks are not reported.
    const QDir res(storeRoot() + "/res");
    for (const QString &name : res.entryList(QDir::Files | QDir::Hidden)) {
        if (readFile(res.filePath(name)) != readFile(m_data.path() + "/download/res/" + name))
            differing << name;
    }
    return differing;
}

QImage ProductTest::screenshot(const QString &step)
{
    const QImage screen = grabScreen();
    // Saves nothing when SetUp skipped before setting m_artifacts.
    if (!m_artifacts.isEmpty() && !screen.isNull())
        screen.save(m_artifacts + '/' + step + ".png");
    return screen;
}

QList<LoggedRequest> ProductTest::requestsTo(const QString &path) const
{
    // Runs of slashes are collapsed on both sides, so "//register.jsp" and "/register.jsp" match.
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    QString wanted = path;
    wanted.replace(slashes, "/");
    QList<LoggedRequest> found;
    for (const LoggedRequest &r : allRequests()) {
        QString got = r.path;
        if (got.replace(slashes, "/") == wanted)
            found << r;
    }
    return found;
}

QList<LoggedRequest> ProductTest::allRequests() const
{
    // The reference server's requests come first, then nginx's, in the order of each log.
    QList<LoggedRequest> logged = m_server ? m_server->requests() : QList<LoggedRequest>();
    if (m_nginx) {
        // The download block's access log: "METHOD TARGET HTTP/1.1". The client block's
        // requests are in the reference server's log.
        static const QRegularExpression line(QStringLiteral("\"([A-Z]+) (\\S+) HTTP/"));
        for (const QByteArray &entry : readFile(m_nginx->accessLog()).split('\n')) {
            const auto match = line.match(QString::fromUtf8(entry));
            if (match.hasMatch()) {
                // The target is percent-decoded, then split at its first '?'. E.g. "GET
                // /res/a.pak?x=1 HTTP/1.1" gives method GET, path "/res/a.pak" and query "x=1".
                const QString target = QUrl::fromPercentEncoding(match.captured(2).toUtf8());
                logged << LoggedRequest{"nginx", match.captured(1), target.section('?', 0, 0),
                                        target.section('?', 1), {}, 0};
            }
        }
    }
    return logged;
}

int ProductTest::sendLink(const QString &command)
{
    QProcess tool;
    tool.setProcessEnvironment(productEnvironment());
    tool.start(binDir() + "/toviread-link", {command});
    // Returns −1 when the tool does not finish within 20 s, after killing it.
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return -1;
    }
    return tool.exitCode();
}

QPoint ProductTest::animationLink(int movie)
{
    // movie is 1-based; anything outside 1 to 3 makes std::array::at throw std::out_of_range.
    return kAnimationLinks.at(size_t(movie - 1));
}

QPoint ProductTest::hotSpotCentre(int templateNumber, int spot)
{
    const QList<templates::HotSpot> spots = templates::hotSpots(templateNumber);
    // spot is 0-based; an index out of range gives a null point.
    if (spot < 0 || spot >= spots.size())
        return {};
    return kSpread.topLeft() + spots.at(spot).label.center();
}

QStringList ProductTest::leftoverFiles() const
{
    // QSaveFile and QTemporaryFile stage beside the target under NAME.XXXXXX; the launcher
    // installs through .update-XXXXXX, the extractor through .NAME.pass-XXXXXX; only the
    // scratch folder's hiding list is a hidden file of its own.
    static const QRegularExpression staged(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    QDirIterator it(drive(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = entry.fileName();
        // Relative to the drive root, so ".hidden" matches only at the root and a nested ".hidden"
        // still counts.
        const QString relative = QDir(drive()).relativeFilePath(entry.filePath());
        const bool hidden = name.startsWith(QLatin1Char('.')) && relative != ".hidden";
        // Counts only when the name without its last 7 characters exists in the same folder, e.g.
        // "toviread.ini.Ab12Cd" beside "toviread.ini".
        const bool besideTarget = staged.match(name).hasMatch() && name.size() > 7
            && QFileInfo::exists(entry.path() + '/' + name.chopped(7));
        // Names ending in "~" are reported as leftovers as well.
        if (hidden || besideTarget || name.endsWith('~'))
            found << relative;
    }
    return found;
}

} // namespace tv::test::e2e
