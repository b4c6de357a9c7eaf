// The download control against the reference server on loopback, with real files.
#include "tests/support/support.h"
#include "controls/download/bkdlcontrol.h"
#include "platform/property_bag.h"
#include "platform/settings.h"
#include "tests/mixer/scoped_variable.h"
#include "tests/http/loopback_server.h"
#include "tests/http/raw_server.h"
#include "tests/support/qt_printing.h"
#include "tests/support/reference_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/mount.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::bkDLControl;

// Upper bound, in milliseconds, for the waits on downloads that finish in the event loop.
constexpr int kWaitMs = 20000;

// Every event of one control, as "Name(arguments)" texts in the order raised.
struct EventLog
{
    // Each signal becomes one text in the order raised; DLProgress keeps only read and total in
    // its text, and its fraction goes into fractions, one per DLProgress.
    explicit EventLog(bkDLControl &control)
    {
        // The lambdas hold this, so a log must outlive its connections; tests that make a new log
        // on each pass disconnect the control before the log goes.
        const auto add = [this](const QString &event) { events.append(event); };
        QObject::connect(&control, &bkDLControl::DLProgress,
                         [this](float percent, qint32 read, qint32 total) {
                             events.append(QStringLiteral("DLProgress(%1,%2)").arg(read).arg(total));
                             fractions.append(percent);
                         });
        QObject::connect(&control, &bkDLControl::DLCanceled, [add] { add("DLCanceled"); });
        QObject::connect(&control, &bkDLControl::DLError,
                         [add](qint32 e, const QString &text) {
                             add(QStringLiteral("DLError(%1,%2)").arg(e).arg(text));
                         });
        QObject::connect(&control, &bkDLControl::DLComplete,
                         [add](qint32 bytes) { add(QStringLiteral("DLComplete(%1)").arg(bytes)); });
        QObject::connect(&control, &bkDLControl::DLConnected,
                         [add](const QString &a) { add("DLConnected(" + a + ")"); });
        QObject::connect(&control, &bkDLControl::DLRedirect,
                         [add](const QString &a) { add("DLRedirect(" + a + ")"); });
        QObject::connect(&control, &bkDLControl::DLCacheFile,
                         [add](const QString &a) { add("DLCacheFile(" + a + ")"); });
        QObject::connect(&control, &bkDLControl::DLMIMEType,
                         [add](const QString &a) { add("DLMIMEType(" + a + ")"); });
        QObject::connect(&control, &bkDLControl::DLFileSize,
                         [add](qint32 bytes) { add(QStringLiteral("DLFileSize(%1)").arg(bytes)); });
        QObject::connect(&control, &bkDLControl::DLBeginDownload, [add] { add("DLBeginDownload"); });
    }

    // The events with runs of DLProgress folded into one "DLProgress".
    QStringList folded() const
    {
        QStringList result;
        for (const QString &e : events) {
            const QString name = e.startsWith("DLProgress") ? QStringLiteral("DLProgress") : e;
            // A name is added unless it is DLProgress right after another DLProgress: Connected,
            // P, P, Begin, P becomes Connected, DLProgress, Begin, DLProgress.
            if (result.isEmpty() || name != "DLProgress" || result.last() != name)
                result.append(name);
        }
        return result;
    }

    QStringList events;
    QList<float> fractions;
};

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only if the file opened and every byte was written; the file is closed when it leaves
    // scope.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Counts the pixels of the control's rendering that have exactly the given colour.
int pixelsOf(bkDLControl &control, const QColor &color)
{
    // Compares rgb(), so alpha is ignored; grab renders the control whether or not it is shown.
    const QImage image = control.grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    }
    return n;
}

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The payload served as a01.tovi; b02.tovi is the redirect target and empty.tovi a real
        // zero-byte file.
        m_payload = randomBytes(900 * 1024 + 3, 7);
        ASSERT_TRUE(m_data.write("download/res/a01.tovi", m_payload));
        ASSERT_TRUE(m_data.write("download/res/b02.tovi", "redirect target"));
        ASSERT_TRUE(m_data.write("download/res/empty.tovi", QByteArray()));
        // The reference server serves m_data's folder and has to be running before any test aims
        // the control at it.
        m_server = std::make_unique<tv::test::ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
        ASSERT_TRUE(m_folder.isValid());
        // The bar checks count from this size: a full bar without border covers 300 * 23 = 6900
        // pixels.
        m_control.resize(300, 23);
    }

    QString url(const QString &path) const { return m_server->downloadBase() + path; }
    QString target(const QString &name) const { return m_folder.path() + "/" + name; }
    // Points the control at a path on the reference server and at the temporary folder, which
    // SaveFileName joins with the address's last segment.
    void aim(const QString &path)
    {
        m_control.setFileURL(url(path));
        m_control.setSaveFilePath(m_folder.path());
    }
    int requestsFor(const QString &path) const { return m_server->requestsFor(path); }

    QByteArray m_payload;
    tv::test::DataFolder m_data{false};
    std::unique_ptr<tv::test::ReferenceServer> m_server;
    QTemporaryDir m_folder;
    bkDLControl m_control;
};

TEST(SaveFileName, IsTheFolderAndTheLastSegmentOfTheAddress)
{
    const struct
    {
        QString fileUrl;
        QString savePath;
        QString expected;
    } cases[] = {
        {"http://h:1/download/res/a01.tovi", "/d/toviread/res", "/d/toviread/res/a01.tovi"},
        {"http://h:1/download/res/a01.tovi", "/d/toviread/res/", "/d/toviread/res/a01.tovi"},
        {"http://h:1/download/res/a01.tovi", "/d/toviread/res\\", "/d/toviread/res/a01.tovi"},
        {"http://h:1/download/res/\\swf\\m1.swf", "/d/toviread/res", "/d/toviread/res/m1.swf"},
        {"http://h:1//download/common/toviread.dll", "/d/toviread/", "/d/toviread/toviread.dll"},
        {"http://h:1/get.jsp?id=3", "/d", "/d/get.jsp?id=3"},
        {"a01.tovi", "/d/res", "/d/res/a01.tovi"},
        {"http://h:1/download/res/", "/d/res", "/d/res/"},
        {"http://h:1/a.tovi", "", ""},
        {"", "/d/res", ""},
    };
    // The rows show the rules. A trailing slash or backslash on the folder is dropped, backslashes
    // in the address count as separators, and a query stays in the name. An address ending in a
    // slash gives the folder plus a slash, and an empty address or folder gives an empty name.
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.fileUrl + " | " + c.savePath));
        bkDLControl control;
        control.setFileURL(c.fileUrl);
        control.setSaveFilePath(c.savePath);
        EXPECT_EQ(control.SaveFileName(), c.expected);
        bkDLControl reversed; // the other order of writes gives the same name
        reversed.setSaveFilePath(c.savePath);
        reversed.setFileURL(c.fileUrl);
        EXPECT_EQ(reversed.SaveFileName(), c.expected);
    }
}

TEST(SaveFileName, FollowsEveryWrite)
{
    bkDLControl control;
    control.setFileURL("http://h/a.tovi");
    // Without a save folder the name is empty even though the address is set.
    EXPECT_EQ(control.SaveFileName(), "");
    control.setSaveFilePath("/res");
    EXPECT_EQ(control.SaveFileName(), "/res/a.tovi");
    control.setFileURL("http://h/b.tovi");
    EXPECT_EQ(control.SaveFileName(), "/res/b.tovi");
    control.setSaveFilePath("");
    EXPECT_EQ(control.SaveFileName(), "");
}

TEST(Properties, StartWithTheirDefaults)
{
    QWidget window;
    // The control takes the font set on its parent window.
    window.setFont(QFont("Noto Sans CJK SC", 9));
    const bkDLControl control(&window);
    EXPECT_EQ(control.FileURL(), "");
    EXPECT_EQ(control.SaveFilePath(), "");
    EXPECT_EQ(control.SaveFileName(), "");
    EXPECT_TRUE(control.FailOnRedirect());
    EXPECT_FALSE(control.RenameOnRedirect()); // stored flag set, but FailOnRedirect wins
    EXPECT_TRUE(control.ShowProgress());
    EXPECT_TRUE(control.isEnabled());
    EXPECT_EQ(control.BorderStyle(), 1);
    EXPECT_EQ(control.font(), window.font());
    // Unset colours follow the palette's button colours.
    EXPECT_EQ(control.BackColor(), control.palette().color(QPalette::Button));
    EXPECT_EQ(control.ForeColor(), control.palette().color(QPalette::ButtonText));
    EXPECT_EQ(control.FileSize(), 0);
    EXPECT_EQ(control.BytesRead(), 0);
    EXPECT_EQ(control.ConnectionAddress(), "");
    EXPECT_EQ(control.RedirectFile(), "");
    EXPECT_EQ(control.MIMEType(), "");
    EXPECT_EQ(control.CacheFile(), "");
}

TEST(Properties, RenameOnRedirectReadsTrueOnlyWithoutFailOnRedirect)
{
    bkDLControl control;
    for (const bool fail : {true, false}) {
        for (const bool rename : {true, false}) {
            control.setFailOnRedirect(fail);
            control.setRenameOnRedirect(rename);
            // The getter combines both flags: of the four pairs only fail false with rename true
            // reads true.
            EXPECT_EQ(control.RenameOnRedirect(), rename && !fail) << fail << rename;
        }
    }
}

TEST(Properties, StoreKeepsOnlyChangedValuesUnderTheirNames)
{
    tv::PropertyBag defaults;
    bkDLControl fresh;
    fresh.WriteProperties(defaults);
    // A fresh control writes nothing, so a bag holds only what was changed from the defaults.
    EXPECT_TRUE(defaults.values().isEmpty());

    bkDLControl control;
    control.setFileURL("http://h/a.tovi");
    control.setSaveFilePath("/res");
    control.setFailOnRedirect(false);
    control.setShowProgress(false);
    control.setForeColor(QColor(200, 10, 20));
    control.setBorderStyle(0);
    tv::PropertyBag bag;
    control.WriteProperties(bag);
    EXPECT_EQ(QSet<QString>(bag.values().keyBegin(), bag.values().keyEnd()),
              (QSet<QString>{"FileURL", "SaveFilePath", "FailOnRedirect", "ShowProgress",
                             "ForeColor", "BorderStyle"}));

    // Through an INI file and back into another control.
    QTemporaryDir dir;
    {
        // The inner block destroys this QSettings, which writes the INI file, before the second
        // one reads it.
        QSettings ini(dir.filePath("form.ini"), QSettings::IniFormat);
        bag.save(ini, "bkDLControl1");
    }
    QSettings ini(dir.filePath("form.ini"), QSettings::IniFormat);
    bkDLControl loaded;
    loaded.ReadProperties(tv::PropertyBag::load(ini, "bkDLControl1"));
    EXPECT_EQ(loaded.FileURL(), "http://h/a.tovi");
    EXPECT_EQ(loaded.SaveFileName(), "/res/a.tovi");
    EXPECT_FALSE(loaded.FailOnRedirect());
    // RenameOnRedirect was not stored but reads true: its default is set and FailOnRedirect came
    // back false.
    EXPECT_TRUE(loaded.RenameOnRedirect());
    EXPECT_FALSE(loaded.ShowProgress());
    EXPECT_EQ(loaded.ForeColor(), QColor(200, 10, 20));
    // BackColor was never stored, so the loaded control still uses its palette's button colour.
    EXPECT_EQ(loaded.BackColor(), loaded.palette().color(QPalette::Button));
    EXPECT_EQ(loaded.BorderStyle(), 0);
}

TEST(Mouse, EventsCarryTheWindowsButtonAndShiftMasks)
{
    bkDLControl control;
    control.resize(100, 20);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    QStringList events;
    const auto mouse = [&events](const char *name) {
        // Each handler logs button mask, shift mask, x and y, e.g. "MouseDown(1,0,10,5)".
        return [&events, name](qint16 button, qint16 shift, float x, float y) {
            events.append(QStringLiteral("%1(%2,%3,%4,%5)").arg(name).arg(button).arg(shift).arg(x).arg(y));
        };
    };
    QObject::connect(&control, &bkDLControl::MouseDown, mouse("MouseDown"));
    QObject::connect(&control, &bkDLControl::MouseUp, mouse("MouseUp"));
    QObject::connect(&control, &bkDLControl::Click, [&] { events.append("Click"); });
    QObject::connect(&control, &bkDLControl::DblClick, [&] { events.append("DblClick"); });

    const struct
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        const char *masks;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, "1,0"},
        {Qt::RightButton, Qt::ShiftModifier, "2,1"},
        {Qt::MiddleButton, Qt::ControlModifier | Qt::AltModifier, "4,6"},
    };
    // Left, right and middle buttons give 1, 2 and 4; Shift gives 1 and Ctrl with Alt gives 2 + 4
    // = 6.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.masks);
        events.clear();
        QTest::mouseClick(control.windowHandle(), c.button, c.modifiers, QPoint(10, 5));
        const QString args = QStringLiteral("(%1,10,5)").arg(c.masks);
        EXPECT_EQ(events, (QStringList{"MouseDown" + args, "MouseUp" + args, "Click"}));
    }

    events.clear();
    // A double click at (3, 4) with no modifiers.
    QTest::mouseDClick(control.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    // The Windows order: the second press arrives as the double click alone.
    EXPECT_EQ(events, (QStringList{"MouseDown(1,0,3,4)", "MouseUp(1,0,3,4)", "Click", "DblClick",
                                   "MouseUp(1,0,3,4)"}));
}

TEST_F(DownloadTest, GoodDownloadRaisesItsEventsInOrderAndWritesTheFile)
{
    aim("download/res/a01.tovi");
    EventLog log(m_control);
    // BeginDownload(true) returns only after the download has ended, so every event is already in
    // the log.
    EXPECT_TRUE(m_control.BeginDownload(true));

    const qint32 size = qint32(m_payload.size());
    // Folded order: connection address, MIME type, announced size, start of the data, progress,
    // and completion with the byte count.
    EXPECT_EQ(log.folded(),
              (QStringList{"DLConnected(127.0.0.1)", "DLMIMEType(application/octet-stream)",
                           QStringLiteral("DLFileSize(%1)").arg(size), "DLBeginDownload",
                           "DLProgress", QStringLiteral("DLComplete(%1)").arg(size)}));
    // The last progress is the end of the data: everything read.
    EXPECT_EQ(log.events[log.events.size() - 2], QStringLiteral("DLProgress(%1,%1)").arg(size));
    // The last fraction is exactly 1.0 once read equals the total.
    EXPECT_FLOAT_EQ(log.fractions.last(), 1.0f);
    EXPECT_TRUE(readFile(target("a01.tovi")) == m_payload);
    EXPECT_EQ(m_control.FileSize(), size);
    EXPECT_EQ(m_control.BytesRead(), size);
    EXPECT_EQ(m_control.ConnectionAddress(), "127.0.0.1");
    EXPECT_EQ(m_control.MIMEType(), "application/octet-stream");
    EXPECT_EQ(m_control.RedirectFile(), "");
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a01.tovi"});
}

TEST_F(DownloadTest, WithoutWaitItReturnsAtOnceAndFinishesLater)
{
    aim("download/res/a01.tovi");
    EventLog log(m_control);
    // Without the argument BeginDownload returns true at once, before any event and before the
    // file exists.
    EXPECT_TRUE(m_control.BeginDownload());
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target("a01.tovi")));
    // qWaitFor runs the event loop, where the download goes on and its events arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.events.contains(
                                          QStringLiteral("DLComplete(%1)").arg(m_payload.size())); },
                                kWaitMs));
    EXPECT_TRUE(readFile(target("a01.tovi")) == m_payload);
}

TEST_F(DownloadTest, WhileBusyBeginDownloadReturnsFalseAndRaisesNothing)
{
    // A 300 ms delay on the download folder keeps the first download running during the checks.
    ASSERT_TRUE(m_server->setFault("download/res/", "delay:300"));
    aim("download/res/a01.tovi");
    EventLog log(m_control);
    ASSERT_TRUE(m_control.BeginDownload());
    // Both forms fail while a download runs, and raise no event.
    EXPECT_FALSE(m_control.BeginDownload(true));
    EXPECT_FALSE(m_control.BeginDownload(false));
    EXPECT_TRUE(log.events.isEmpty());

    // Also from inside the running download's own events, and the running one goes on.
    bool nested = true;
    // Calls BeginDownload from inside the running download's DLBeginDownload; nested starts true,
    // so the check shows this call returned false.
    QObject::connect(&m_control, &bkDLControl::DLBeginDownload,
                     [&] { nested = m_control.BeginDownload(true); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.events.contains(
                                          QStringLiteral("DLComplete(%1)").arg(m_payload.size())); },
                                kWaitMs));
    EXPECT_FALSE(nested);
    EXPECT_EQ(log.events.count(QStringLiteral("DLComplete(%1)").arg(m_payload.size())), 1);
    // The server saw one request, so neither refused call reached it.
    EXPECT_EQ(requestsFor("/download/res/a01.tovi"), 1);
}

TEST_F(DownloadTest, EmptyPropertiesStartNothing)
{
    EventLog log(m_control);
    m_control.setFileURL(url("download/res/a01.tovi"));
    // An address without a save folder, then a folder without an address: both are refused before
    // any event or request.
    EXPECT_FALSE(m_control.BeginDownload(true));
    m_control.setFileURL("");
    m_control.setSaveFilePath(m_folder.path());
    EXPECT_FALSE(m_control.BeginDownload(true));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(DownloadTest, ZeroByteAnswerWritesNoFile)
{
    for (const QString &path : {QStringLiteral("download/res/empty.tovi"),
                                QStringLiteral("download/res/blank.tovi")}) {
        SCOPED_TRACE(qPrintable(path));
        // The fault makes the server answer blank.tovi, which has no file, with an empty body;
        // empty.tovi is served from its zero-byte file.
        ASSERT_TRUE(m_server->setFault("download/res/blank.tovi", "empty"));
        aim(path);
        EventLog log(m_control);
        // A zero-byte answer counts as failure: false, one DLComplete(0) as the last event, and no
        // file at the save name.
        EXPECT_FALSE(m_control.BeginDownload(true));
        EXPECT_EQ(log.events.last(), "DLComplete(0)");
        EXPECT_EQ(log.events.count("DLComplete(0)"), 1);
        EXPECT_FALSE(QFileInfo::exists(m_control.SaveFileName()));
        // Removes the log's connections before it goes out of scope, since its lambdas hold a
        // pointer to it.
        QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    }
}

TEST_F(DownloadTest, NoAnnouncedTotalGivesFractionZeroAndNoBar)
{
    tv::test::LoopbackServer local;
    // A chunked answer carries no Content-Length, so the control learns no total.
    local.server().Get("/stream.tovi", [this](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](size_t offset, httplib::DataSink &sink) {
                                             // Sends at most 64 KiB from offset and ends the
                                             // stream once the whole payload has gone out.
                                             const qsizetype n = std::min<qsizetype>(
                                                 65536, m_payload.size() - qsizetype(offset));
                                             sink.write(m_payload.constData() + offset, size_t(n));
                                             if (qsizetype(offset) + n >= m_payload.size())
                                                 sink.done();
                                             return true;
                                         });
    });
    ASSERT_TRUE(local.start());
    m_control.setForeColor(Qt::red);
    m_control.setFileURL(local.base() + "stream.tovi");
    m_control.setSaveFilePath(m_folder.path());
    EventLog log(m_control);
    int barPixels = 0;
    // Counts red pixels at each progress report, so a bar drawn at any moment would show.
    QObject::connect(&m_control, &bkDLControl::DLProgress,
                     [&] { barPixels += pixelsOf(m_control, Qt::red); });
    EXPECT_TRUE(m_control.BeginDownload(true));

    // With no total the size reads 0, every fraction is 0 and no bar appears, yet the whole
    // payload is saved.
    EXPECT_TRUE(log.events.contains("DLFileSize(0)"));
    ASSERT_FALSE(log.fractions.isEmpty());
    for (const float f : log.fractions)
        EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(barPixels, 0);
    EXPECT_EQ(pixelsOf(m_control, Qt::red), 0);
    EXPECT_TRUE(readFile(target("stream.tovi")) == m_payload);
}

TEST_F(DownloadTest, BarIsPaintedInForeColorUpToTheFraction)
{
    // The server sends half of an announced body and holds the rest until released.
    const QByteArray body = randomBytes(200000, 3);
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    tv::test::LoopbackServer local;
    // The provider writes the first half, then blocks in the server's thread until release is set,
    // so the control sits at exactly half.
    local.server().Get("/half.tovi", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(body.size()), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink &sink) {
                                     const size_t half = size_t(body.size() / 2);
                                     if (offset >= half) {
                                         std::unique_lock lock(mutex);
                                         released.wait(lock, [&] { return release; });
                                     }
                                     // A call from below half writes up to half; the next one,
                                     // from half, waits and then writes the rest.
                                     const size_t end = offset < half ? half : size_t(body.size());
                                     sink.write(body.constData() + offset, end - offset);
                                     return true;
                                 });
    });
    ASSERT_TRUE(local.start());
    const auto releaseServer = [&] {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    };

    // No border, so the bar spans the whole 300 x 23 and half of it ends at x 150.
    m_control.setBorderStyle(0);
    m_control.setForeColor(Qt::blue);
    m_control.setBackColor(Qt::white);
    m_control.setFileURL(local.base() + "half.tovi");
    m_control.setSaveFilePath(m_folder.path());
    bool checked = false;
    QObject::connect(&m_control, &bkDLControl::DLProgress, [&](float f, qint32 read) {
        if (read != body.size() / 2 || checked)
            return;
        checked = true;
        EXPECT_FLOAT_EQ(f, 0.5f);
        const QImage image = m_control.grab().toImage();
        // At fraction 0.5 pixels left of x 150 are blue at any height and those right of it are
        // white.
        EXPECT_EQ(image.pixelColor(2, 11), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(147, 0), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(153, 22), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(297, 11), QColor(Qt::white));
        // Lets the server send the second half.
        releaseServer();
    });
    const bool done = m_control.BeginDownload(true);
    // Released again after the download, so the server thread is not left waiting if the handler
    // never ran.
    releaseServer();
    EXPECT_TRUE(done);
    EXPECT_TRUE(checked);
    // A finished download keeps its full bar; ShowProgress hides it.
    EXPECT_EQ(pixelsOf(m_control, Qt::blue), 300 * 23);
    m_control.setShowProgress(false);
    EXPECT_EQ(pixelsOf(m_control, Qt::blue), 0);
}

TEST_F(DownloadTest, ProgressRepaintsAreMergedAndTheLastStateIsShown)
{
    // 60 whole percents 10 ms apart: a report each, far more than a person can follow. The
    // shown control repaints at most every 100 ms, and after the end its full bar.
    constexpr int kChunks = 60;
    constexpr int kChunkBytes = 1000;
    const QByteArray body = randomBytes(kChunks * kChunkBytes, 5);
    tv::test::LoopbackServer local;
    local.server().Get("/slow.tovi", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(size_t(body.size()), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink &sink) {
                                     // Each call sleeps 10 ms and sends one 1000-byte chunk, so
                                     // the 60 calls are 60 whole percents.
                                     usleep(10 * 1000);
                                     sink.write(body.constData() + offset, kChunkBytes);
                                     return true;
                                 });
    });
    ASSERT_TRUE(local.start());

    // Records the clock time of each Paint event the control receives; returning false lets the
    // paint go through.
    struct PaintLog : QObject
    {
        QElapsedTimer clock;
        QList<qint64> paints;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                paints.append(clock.elapsed());
            return false;
        }
    } log;
    log.clock.start();
    m_control.setBorderStyle(0);
    m_control.setForeColor(Qt::blue);
    // Shown and exposed, since a hidden control receives no Paint events.
    m_control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_control));
    m_control.installEventFilter(&log);
    qint64 lastProgress = -1;
    int reports = 0;
    QObject::connect(&m_control, &bkDLControl::DLProgress, [&] {
        lastProgress = log.clock.elapsed();
        ++reports;
    });
    m_control.setFileURL(local.base() + "slow.tovi");
    m_control.setSaveFilePath(m_folder.path());
    const qint64 started = log.clock.elapsed();
    ASSERT_TRUE(m_control.BeginDownload(true));
    const qint64 took = log.clock.elapsed() - started;
    // At least half the 60 chunks arrive as separate reports; reads may merge some.
    EXPECT_GE(reports, kChunks / 2);
    const auto lastProgressPainted = [&] {
        // True once a paint came after the last progress report.
        return !log.paints.isEmpty() && log.paints.last() > lastProgress;
    };
    EXPECT_TRUE(tv::test::waitUntil(lastProgressPainted, 2000)) << "the last progress unpainted";
    // One paint per 100 ms of download, plus 3 for showing and the end.
    EXPECT_LE(log.paints.size(), took / 100 + 3) << "over " << took << " ms";
    EXPECT_EQ(pixelsOf(m_control, Qt::blue), 300 * 23);
}

TEST_F(DownloadTest, RedirectFailsWhileFailOnRedirectIsSet)
{
    ASSERT_TRUE(writeFile(target("old.tovi"), "earlier"));
    // The fault answers old.tovi with a redirect to b02.tovi; FailOnRedirect is still at its
    // default true.
    ASSERT_TRUE(m_server->setFault("download/res/old.tovi", "redirect:" + url("download/res/b02.tovi")));
    aim("download/res/old.tovi");
    EventLog log(m_control);
    EXPECT_FALSE(m_control.BeginDownload(true));
    // A refused redirect raises only DLConnected and DLComplete(0), no DLRedirect, and
    // RedirectFile keeps the address it pointed to.
    EXPECT_EQ(log.events, (QStringList{"DLConnected(127.0.0.1)", "DLComplete(0)"}));
    EXPECT_EQ(m_control.RedirectFile(), url("download/res/b02.tovi"));
    EXPECT_EQ(readFile(target("old.tovi")), "earlier");
    EXPECT_FALSE(QFileInfo::exists(target("b02.tovi")));
    // The redirect's target was never requested.
    EXPECT_EQ(requestsFor("/download/res/b02.tovi"), 0);
}

TEST_F(DownloadTest, FollowedRedirectSavesUnderTheTargetsNameWhenRenaming)
{
    const QString moved = url("download/res/b02.tovi");
    ASSERT_TRUE(m_server->setFault("download/res/old.tovi", "redirect:" + moved));
    const struct
    {
        bool rename;
        const char *savedAs;
    } cases[] = {{true, "b02.tovi"}, {false, "old.tovi"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.savedAs);
        // Empties the folder before each pass so the listing shows only this pass's file.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
        m_control.setFailOnRedirect(false);
        // With FailOnRedirect false the redirect is followed; RenameOnRedirect picks b02.tovi or
        // the requested old.tovi as the saved name.
        m_control.setRenameOnRedirect(c.rename);
        aim("download/res/old.tovi");
        EventLog log(m_control);
        EXPECT_TRUE(m_control.BeginDownload(true));
        EXPECT_TRUE(log.events.contains("DLRedirect(" + moved + ")"));
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList{c.savedAs});
        EXPECT_EQ(readFile(target(c.savedAs)), "redirect target");
        // SaveFileName follows the name actually saved under.
        EXPECT_EQ(m_control.SaveFileName(), target(c.savedAs));
        QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    }
}

TEST_F(DownloadTest, LongerEarlierFileIsReplacedExactly)
{
    // Twice the payload's size: the check below needs the saved file to equal the payload exactly,
    // with no tail of the earlier one.
    const QByteArray longer = randomBytes(m_payload.size() * 2, 9);
    ASSERT_TRUE(writeFile(target("a01.tovi"), longer));
    aim("download/res/a01.tovi");
    EXPECT_TRUE(m_control.BeginDownload(true));
    EXPECT_TRUE(readFile(target("a01.tovi")) == m_payload);
}

TEST_F(DownloadTest, FailedDownloadsLeaveTheEarlierFileAsItWas)
{
    const QByteArray earlier = randomBytes(5000, 11);
    // 404 and 500 answers, a dropped connection, an empty body and a body cut at 300000 bytes.
    const char *faults[] = {"status:404", "status:500", "drop", "empty", "truncate:300000"};
    for (const char *fault : faults) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(writeFile(target("a01.tovi"), earlier));
        // Clears the previous pass's fault so each pass has exactly one.
        ASSERT_TRUE(m_server->clearFaults());
        ASSERT_TRUE(m_server->setFault("download/res/a01.tovi", fault));
        aim("download/res/a01.tovi");
        EventLog log(m_control);
        EXPECT_FALSE(m_control.BeginDownload(true));
        EXPECT_EQ(log.events.last(), "DLComplete(0)");
        EXPECT_TRUE(readFile(target("a01.tovi")) == earlier);
        // No partial or temporary file is left beside the target.
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"a01.tovi"});
        QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    }
}

TEST_F(DownloadTest, UnwritableTargetFailsWithoutAMessage)
{
    m_control.setFileURL(url("download/res/a01.tovi"));
    // This folder does not exist, so the file cannot be created.
    m_control.setSaveFilePath(m_folder.path() + "/no/such/folder");
    EventLog log(m_control);
    EXPECT_FALSE(m_control.BeginDownload(true));
    EXPECT_EQ(log.events.last(), "DLComplete(0)");
    // This failure ends with DLComplete(0) and shows no message box, unlike the start error
    // further down.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DownloadTest, CancelRaisesDLCanceledAndNoDLComplete)
{
    const QByteArray earlier("earlier content");
    ASSERT_TRUE(writeFile(target("a01.tovi"), earlier));
    // The 400 ms delay holds the answer back long enough to cancel after connecting.
    ASSERT_TRUE(m_server->setFault("download/res/", "delay:400"));
    aim("download/res/a01.tovi");
    EventLog log(m_control);
    // Cancels from inside DLConnected, while BeginDownload(true) is still waiting.
    QObject::connect(&m_control, &bkDLControl::DLConnected, [&] { m_control.CancelDownload(); });
    EXPECT_FALSE(m_control.BeginDownload(true));
    QTest::qWait(800); // the answer would have come by now
    // Only the connection and the cancel: no DLComplete, even after the answer's time has passed.
    EXPECT_EQ(log.events, (QStringList{"DLConnected(127.0.0.1)", "DLCanceled"}));
    EXPECT_TRUE(readFile(target("a01.tovi")) == earlier);

    // Idle again: a second cancel does nothing, a new download runs.
    m_control.CancelDownload();
    // Still one DLCanceled: cancelling an idle control raises nothing.
    EXPECT_EQ(log.events.count("DLCanceled"), 1);
    QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_server->clearFaults());
    EXPECT_TRUE(m_control.BeginDownload(true));
    EXPECT_TRUE(readFile(target("a01.tovi")) == m_payload);
}

TEST_F(DownloadTest, CancelFromATimerDuringTheWaitEndsItWithFalse)
{
    ASSERT_TRUE(m_server->setFault("download/res/", "delay:1500"));
    aim("download/res/a01.tovi");
    EventLog log(m_control);
    // Fires inside BeginDownload(true)'s wait, 100 ms into the 1500 ms delay.
    QTimer::singleShot(100, &m_control, [&] { m_control.CancelDownload(); });
    EXPECT_FALSE(m_control.BeginDownload(true));
    EXPECT_EQ(log.events.last(), "DLCanceled");
    EXPECT_FALSE(log.events.join(' ').contains("DLComplete"));
}

TEST_F(DownloadTest, DestroyedDuringADownloadRaisesNothing)
{
    ASSERT_TRUE(m_server->setFault("download/res/", "delay:300"));
    QStringList events;
    // On the heap so a handler can delete it; the QPointer turns null once it is destroyed.
    auto *control = new bkDLControl;
    QPointer<bkDLControl> guard(control);
    control->setFileURL(url("download/res/a01.tovi"));
    control->setSaveFilePath(m_folder.path());
    QObject::connect(control, &bkDLControl::DLComplete, [&] { events.append("DLComplete"); });
    QObject::connect(control, &bkDLControl::DLCanceled, [&] { events.append("DLCanceled"); });
    // Deletes the control from the event loop that BeginDownload(true) runs while waiting.
    QTimer::singleShot(50, [&] { delete guard.data(); });
    EXPECT_FALSE(control->BeginDownload(true)); // returns once the control is gone
    EXPECT_TRUE(guard.isNull());
    // Waits past the 300 ms delay, when a late answer could arrive; no event is raised.
    QTest::qWait(800);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target("a01.tovi")));
}

TEST_F(DownloadTest, DestroyedByItsOwnEventHandlerEndsQuietly)
{
    // One pass for each event whose handler deletes the control.
    for (const char *event : {"DLConnected", "DLBeginDownload", "DLProgress", "DLComplete"}) {
        SCOPED_TRACE(event);
        auto *control = new bkDLControl;
        QPointer<bkDLControl> guard(control);
        control->setFileURL(url("download/res/a01.tovi"));
        control->setSaveFilePath(m_folder.path());
        const auto destroy = [&guard] { delete guard.data(); };
        const QString name(event);
        if (name == "DLConnected")
            QObject::connect(control, &bkDLControl::DLConnected, destroy);
        else if (name == "DLBeginDownload")
            QObject::connect(control, &bkDLControl::DLBeginDownload, destroy);
        else if (name == "DLProgress")
            QObject::connect(control, &bkDLControl::DLProgress, destroy);
        else
            QObject::connect(control, &bkDLControl::DLComplete, destroy);
        // guard is null by then, so the expression is false whatever BeginDownload returned; the
        // pass checks that the call returns and the control is gone.
        EXPECT_FALSE(control->BeginDownload(true) && guard);
        EXPECT_TRUE(guard.isNull());
        // Lets any late work for the deleted control run before the next pass.
        QTest::qWait(200);
    }
}

TEST_F(DownloadTest, StartErrorShowsTheOneMessageBox)
{
    // An ftp address, which the control fails to start.
    m_control.setFileURL("ftp://127.0.0.1/a01.tovi");
    m_control.setSaveFilePath(m_folder.path());
    EventLog log(m_control);
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList eventsAtBox;
    QTimer poll;
    // Every 20 ms looks for a modal QMessageBox, records its title, text, icon and the events so
    // far, and closes it so BeginDownload can return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            eventsAtBox = log.events;
            box->close();
        }
    });
    poll.start(20);
    EXPECT_FALSE(m_control.BeginDownload(true));
    EXPECT_EQ(title, "bkDLControl Internal Error: -2146697203");
    EXPECT_EQ(text, "-2146697203Error: \r\nThe protocol is not supported.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    // DLComplete(0) is already raised when the box appears, and nothing follows it.
    EXPECT_EQ(eventsAtBox, QStringList{"DLComplete(0)"});
    EXPECT_EQ(log.events, QStringList{"DLComplete(0)"});
}

TEST_F(DownloadTest, PropertiesSetDuringADownloadApplyToTheNextOne)
{
    // A handler that runs during the wait aims the control elsewhere.
    const QString elsewhere = m_folder.path() + "/pic";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    aim("download/res/a01.tovi");
    // Runs during the wait, after the first download has started.
    const QMetaObject::Connection aimElsewhere =
        QObject::connect(&m_control, &bkDLControl::DLConnected, [&] {
            m_control.setFileURL(url("download/res/b02.tovi"));
            m_control.setSaveFilePath(elsewhere);
        });
    EXPECT_TRUE(m_control.BeginDownload(true));
    // The running download keeps the address and folder it started with.
    EXPECT_TRUE(readFile(target("a01.tovi")) == m_payload);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // SaveFileName reflects the new properties at once.
    EXPECT_EQ(m_control.SaveFileName(), elsewhere + "/b02.tovi");

    // The next download goes where the properties now say.
    QObject::disconnect(aimElsewhere);
    EXPECT_TRUE(m_control.BeginDownload(true));
    // b02.tovi holds "redirect target" on the server.
    EXPECT_EQ(readFile(elsewhere + "/b02.tovi"), "redirect target");
}

TEST_F(DownloadTest, ALinkInTheTargetsPlaceIsNeitherFollowedNorReplaced)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString existing = outside.filePath("existing.bin");
    ASSERT_TRUE(writeFile(existing, "outside"));
    const struct
    {
        const char *what;
        QString linkTo;
    } cases[] = {
        {"dangling link", outside.filePath("evil.bin")},
        {"link to a file", existing},
    };
    // Two links at the target's name: one to a missing file outside the folder, one to an existing
    // file outside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target("a01.tovi"));
        // QFile::link makes a symbolic link on Linux.
        ASSERT_TRUE(QFile::link(c.linkTo, target("a01.tovi")));
        aim("download/res/a01.tovi");
        EventLog log(m_control);
        // Both fail and end with DLComplete(0).
        EXPECT_FALSE(m_control.BeginDownload(true));
        EXPECT_EQ(log.events.last(), "DLComplete(0)");
        // The link stays and still points where it did.
        EXPECT_EQ(QFileInfo(target("a01.tovi")).symLinkTarget(), c.linkTo);
        // Nothing was created through the dangling link, and the linked file keeps its content.
        EXPECT_FALSE(QFileInfo::exists(outside.filePath("evil.bin")));
        EXPECT_EQ(readFile(existing), "outside");
        // QDir::System also lists broken links, so the listing shows that nothing else was left.
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"a01.tovi"});
        QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    }
}

// The files in folder this process holds open, by the names the system gives them.
QStringList openFilesIn(const QString &folder)
{
    QStringList found;
    const QDir fds("/proc/self/fd");
    // Each entry of /proc/self/fd is a link to what that descriptor has open.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char name[4096];
        // readlink does not end the text with a zero byte, so its count n gives the length.
        const ssize_t n = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), name,
                                     sizeof name - 1);
        // A failed or empty readlink gives an empty path, which matches no folder.
        const QString path = QFile::decodeName(QByteArray(name, n > 0 ? int(n) : 0));
        // The slash keeps a sibling folder whose name only begins with folder from matching.
        if (path.startsWith(folder + "/"))
            found << path;
    }
    return found;
}

TEST_F(DownloadTest, DataGoesToAFileBesideTheTargetUntilTheEnd)
{
    // Half the body, a pause, the rest: meanwhile the data received so far is in a file of the
    // target's folder that nobody else sees, and the target keeps its earlier content.
    const QByteArray body = randomBytes(256 * 1024, 5);
    // The first step sends headers with a Content-Length for the whole body plus the first half;
    // the second sends the rest.
    tv::test::RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n"
                                 + body.left(body.size() / 2), 1, 700},
                                {body.mid(body.size() / 2)}});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(writeFile(target("a01.tovi"), "earlier"));
    m_control.setFileURL(server.base() + "a01.tovi");
    m_control.setSaveFilePath(m_folder.path());
    QStringList visible;
    QStringList held;
    QByteArray targetMeanwhile;
    bool looked = false;
    QObject::connect(&m_control, &bkDLControl::DLProgress, [&](float, qint32 read) {
        // Looks once, at a report of at least half but not all of the body, which falls in the
        // pause.
        if (looked || read < body.size() / 2 || read == body.size())
            return;
        looked = true; // during the pause after the first half
        targetMeanwhile = readFile(target("a01.tovi"));
        visible = QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden);
        held = openFilesIn(m_folder.path());
    });
    EXPECT_TRUE(m_control.BeginDownload(true));
    EXPECT_TRUE(looked);
    EXPECT_EQ(targetMeanwhile, "earlier");
    // Only the target is visible, yet the process holds exactly one file open inside the folder:
    // the one receiving the data.
    EXPECT_EQ(visible, QStringList{"a01.tovi"});
    EXPECT_EQ(held.size(), 1) << held.join(' ').toStdString();
    EXPECT_TRUE(readFile(target("a01.tovi")) == body);
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"a01.tovi"});
    // After the end no file in the folder is held open.
    EXPECT_TRUE(openFilesIn(m_folder.path()).isEmpty());
}

// The MaxDownloadBytes setting at bytes while the object lives; the settings are read again
// at both ends.
class MaxDownloadBytes
{
public:
    explicit MaxDownloadBytes(qint64 bytes)
    {
        // The variable has to be in place before setLauncherDir, which makes the settings be read
        // again.
        m_variable.emplace("TOVIREAD_MAX_DOWNLOAD_BYTES", QByteArray::number(bytes));
        tv::Settings::setLauncherDir({});
    }
    ~MaxDownloadBytes()
    {
        // Removes the variable first, so the settings read afterwards no longer see the cap.
        m_variable.reset();
        tv::Settings::setLauncherDir({});
    }
    MaxDownloadBytes(const MaxDownloadBytes &) = delete;
    MaxDownloadBytes &operator=(const MaxDownloadBytes &) = delete;

private:
    std::optional<tv::test::ScopedVariable> m_variable;
};

// A file system of its own (tmpfs) of the given size, mounted on a fresh folder while the
// object lives. Mounting needs root.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes)
    {
        // size caps the file system, and mode 0700 limits it to its owner.
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        // True only if the temporary folder exists and mount returned 0; without root mount fails
        // and the test skips.
        m_mounted = m_dir.isValid()
            && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                       MS_NOSUID | MS_NODEV, options.constData())
                == 0;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH unmounts even if something inside is still open; this runs before m_dir is
        // destroyed, so the folder is removed after unmounting.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

TEST_F(DownloadTest, BodiesOfUnannouncedLengthEndAtMaxDownloadBytes)
{
    // Bodies that trickle without end, each piece well within the idle time-out: past the cap
    // the download fails, and the earlier file stays as it was.
    constexpr qint64 kCap = 64 * 1024;
    // 1024 bytes, which is 400 in hexadecimal, the size each chunk header announces.
    const QByteArray piece = randomBytes(1024, 3);
    const struct
    {
        const char *what;
        QList<tv::test::RawServer::Step> script;
    } cases[] = {
        {"chunked",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
          {"400\r\n" + piece + "\r\n", -1, 5}}},
        {"ended by the connection's close", {{"HTTP/1.1 200 OK\r\n\r\n"}, {piece, -1, 5}}},
    };
    // A 64 KiB cap for the whole loop.
    const MaxDownloadBytes cap(kCap);
    const QByteArray earlier = randomBytes(5000, 11);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tv::test::RawServer server(c.script);
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(writeFile(target("a01.tovi"), earlier));
        m_control.setFileURL(server.base() + "a01.tovi");
        m_control.setSaveFilePath(m_folder.path());
        EventLog log(m_control);
        // The test's own bound: without a cap the body never ends.
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &m_control, &bkDLControl::CancelDownload);
        bound.start(kWaitMs);
        EXPECT_FALSE(m_control.BeginDownload(true));
        ASSERT_FALSE(log.events.isEmpty());
        EXPECT_EQ(log.events.last(), "DLComplete(0)");
        // The control stops at the cap.
        EXPECT_LE(m_control.BytesRead(), kCap);
        EXPECT_TRUE(readFile(target("a01.tovi")) == earlier);
        EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"a01.tovi"});
        EXPECT_TRUE(openFilesIn(m_folder.path()).isEmpty());
        QObject::disconnect(&m_control, nullptr, nullptr, nullptr);
    }
}

TEST_F(DownloadTest, ADownloadEndsBeforeItsFileSystemHasLessThan256MiBFree)
{
    // A file system of 258 MiB: a 1 MiB file fits above the floor, 8 MiB would go below it.
    constexpr qint64 kMiB = 1 << 20;
    // 258 MiB: a 1 MiB download leaves 257 MiB free, above the 256 MiB floor, and 8 MiB would
    // leave 250 MiB, below it.
    SmallFileSystem disk(258 * kMiB);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QByteArray earlier = randomBytes(5000, 11);
    const struct
    {
        qint64 size;
        bool fits;
    } cases[] = {{kMiB, true}, {8 * kMiB, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray body = randomBytes(int(c.size), 21);
        tv::test::RawServer server(
            {{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
              + "\r\n\r\n" + body}});
        ASSERT_TRUE(server.start());
        const QString file = disk.path() + "/a01.tovi";
        ASSERT_TRUE(writeFile(file, earlier));
        m_control.setFileURL(server.base() + "a01.tovi");
        m_control.setSaveFilePath(disk.path());
        // True for the 1 MiB row, false for 8 MiB.
        EXPECT_EQ(m_control.BeginDownload(true), c.fits);
        // A failed download leaves the earlier 5000 bytes in place.
        EXPECT_TRUE(readFile(file) == (c.fits ? body : earlier));
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"a01.tovi"});
        EXPECT_TRUE(openFilesIn(disk.path()).isEmpty());
    }
}

} // namespace
