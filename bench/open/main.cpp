// bench_open: the time from the page command Operate to the page table built and the first two
// page archives unpacked, for demo book 1 with all its archives and covers already in the store,
// against the reference servers on loopback with a launcher link that accepts the commands. Each
// of the 10 openings uses a fresh catalog window (settled: its browser has shown a page), so its
// content list is asked for every time.
// The clock stops when the book window is created (it is closed at once, uncounted). The last
// line compares the median with 150 ms.
#include "browser/browser.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/book/frm_play.h"
#include "player/catalog/frm_main.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kOpenings = 10;
constexpr double kTargetMs = 150.0;
const QString kBook = QStringLiteral("1");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Stops the clock when the catalog window gains the book window, and checks that the opening
// had done its work by then.
class OpeningWatch : public QObject
{
public:
    explicit OpeningWatch(tv::frmMain &window) : m_window(window)
    {
        window.installEventFilter(this);
    }

    void start() { m_clock.start(); m_ms.reset(); }
    std::optional<double> ms() const { return m_ms; }
    bool complete() const { return m_complete; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && !m_ms
            && static_cast<QChildEvent *>(event)->child()->isWidgetType()) {
            m_ms = m_clock.nsecsElapsed() / 1e6;
            const QString temp = tv::Store::current().temp();
            m_complete = m_window.List1().size() == 7 && QFileInfo(temp + "/b1p01/1.gif").isFile()
                && QFileInfo(temp + "/b1p02/1.gif").isFile();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    tv::frmMain &m_window;
    QElapsedTimer m_clock;
    std::optional<double> m_ms;
    bool m_complete = false;
};

// Closes the book window once it shows.
void closeBookWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *book = qobject_cast<tv::frmPlay *>(widget); book && book->isVisible())
            book->close();
    }
}

// A person opens a book from a catalog window that has long been up: its browser has shown a
// page and its helper processes are idle, so they do not compete with the opening.
void settle(tv::frmMain &window)
{
    QEventLoop loop;
    QObject::connect(window.WebBrowser1(), &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    window.WebBrowser1()->setHtml(QStringLiteral("<html><body>catalog</body></html>"));
    loop.exec();
    tv::wait::waitMs(500);
}

bool copyInto(const QString &from, const QString &folder)
{
    const QString target = folder + '/' + QFileInfo(from).fileName();
    return QFileInfo::exists(target) || QFile::copy(from, target);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    tv::test::PlayerEnvironment env;
    if (!env.server() || !env.server()->isRunning()) {
        std::fprintf(stderr, "open: the reference server did not start: %s\n",
                     qPrintable(env.server() ? env.server()->error() : env.data().error()));
        return 1;
    }
    tv::test::LinkRecorder launcher;
    const tv::Store store = tv::Store::current();
    const QString data = env.data().path();
    bool ready = store.createFolders() && store.createScratch() && tv::test::installExtractor();
    for (const QString &archive : QDir(data + "/download/res").entryList({"b1p*.tovi"}))
        ready = ready && copyInto(data + "/download/res/" + archive, store.res());
    for (const char *cover : {"1m.gif", "1d.gif"})
        ready = ready && copyInto(data + "/images/cover_image/" + cover, store.pic());
    ready = ready && copyInto(data + "/download/sound/book1.mp3", store.sound());
    if (!ready) {
        std::fprintf(stderr, "open: cannot prepare the store\n");
        return 1;
    }

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, closeBookWindows);
    closer.start(10);
    std::vector<double> times;
    for (int i = 0; i < kOpenings; ++i) {
        QDir(store.temp()).removeRecursively();
        QDir().mkpath(store.temp());
        tv::frmMain window;
        settle(window);
        OpeningWatch watch(window);
        watch.start();
        window.Operate(kBook, "book1.mp3");
        if (!watch.ms() || !watch.complete()) {
            std::fprintf(stderr, "open: opening %d did not build the page table and unpack the "
                                 "first two pages\n", i + 1);
            return 1;
        }
        times.push_back(*watch.ms());
        std::printf("opening %2d: %.1f ms\n", i + 1, *watch.ms());
    }
    const double ms = median(times);
    std::printf("median of %d openings: %.1f ms\n", kOpenings, ms);
    std::printf("open: ratio=%.3f (target <= 1.0)\n", ms / kTargetMs);
    return 0;
}
