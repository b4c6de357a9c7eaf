// bench_pageturn: the time to draw one frame of a page turn into the book area's off-screen
// image as the book window does (the first frame whole, each later one where the sheet was
// and is: both halves there and up to 466 sheet columns), median over the 23 frames of 20
// turns (alternately to the next and to the previous page); and the time from creating the book
// window to its front cover painted, and from the page command Operate to the front cover
// painted (a demo book from the reference servers, every archive and cover already in the
// store, none unpacked), medians of 20 openings. The last line compares a frame with 2 ms, so
// that a turn is paced by its 5 ms delays.
#include "art/artwork.h"
#include "player/book/book_area.h"
#include "player/book/frm_play.h"
#include "player/book/page_turn.h"
#include "platform/store.h"
#include "player/catalog/frm_main.h"
#include "tests/player/book/book_fixture.h"
#include "tests/player/catalog/book_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTurns = 20;
constexpr int kOpenings = 20;
constexpr double kTargetMs = 2.0;
constexpr double kOpenTargetMs = 300.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QImage noise(quint32 seed)
{
    QImage image(tv::book::kPageWidth, tv::book::kPageHeight, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return image;
}

std::vector<double> frameTimes()
{
    using namespace tv::book;
    const QImage background = tv::art::render(QStringLiteral("book_frame"), BookArea::kFrameSize,
                                              Qt::black);
    const QImage pic1 = noise(1);
    const QImage pic2 = noise(2);
    QImage surface = background;
    constexpr int y0 = 252;
    std::vector<double> times;
    QElapsedTimer clock;
    for (int turn = 0; turn < kTurns; ++turn) {
        const bool next = turn % 2 == 0;
        QRect sheet;
        for (int frame = 0; frame < 23; ++frame) {
            const int x = next ? kPageWidth - 40 * frame : 40 * frame;
            const bool reverse = next ? x >= kPageWidth / 2.0 : x > kPageWidth / 2.0;
            clock.start();
            sheet = drawTurnFrame(surface, background, pic1, pic2, x, y0, reverse, sheet).sheet;
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    return times;
}

// Records when a widget has been painted.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

std::vector<double> openingTimes()
{
    tv::test::BookFixture book({{"p01", 1, 0xffc03030}, {"p02", 2, 0xff30c030}});
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < kOpenings; ++i) {
        clock.start();
        tv::frmPlay window(book.catalog(), book.catalog().extractor(), book.pages());
        PaintWatch watch(window.Picture2());
        window.setGeometry(0, 0, 1280, 800);
        window.show();
        QElapsedTimer bound;
        bound.start();
        while (!watch.painted && bound.elapsed() < 5000) {
            QEventLoop loop;
            QTimer::singleShot(1, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (watch.painted)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        window.close();
    }
    return times;
}

// Copies every file of folder from into folder to.
void copyFiles(const QString &from, const QString &to)
{
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + "/" + name, to + "/" + name);
}

// Notes when a book window's book area is first painted, and closes that window then.
class FirstBookPaint : public QObject
{
public:
    FirstBookPaint() { qApp->installEventFilter(this); }
    ~FirstBookPaint() override { qApp->removeEventFilter(this); }
    QElapsedTimer clock;
    double paintedMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *area = qobject_cast<tv::book::BookArea *>(watched);
        if (event->type() == QEvent::Paint && area && paintedMs < 0) {
            paintedMs = double(clock.nsecsElapsed()) / 1e6;
            QWidget *window = area->window();
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }
};

std::vector<double> operateTimes()
{
    tv::test::PlayerEnvironment env;
    tv::test::LinkRecorder link;
    const tv::Store store = tv::Store::current();
    if (!env.server() || !store.createFolders() || !store.createScratch()
        || !tv::test::installExtractor())
        return {};
    copyFiles(env.data().path() + "/download/res", store.res());
    copyFiles(env.data().path() + "/images/cover_image", store.pic());
    copyFiles(env.data().path() + "/download/sound", store.sound());
    tv::frmMain catalog;
    std::vector<double> times;
    for (int i = 0; i < kOpenings; ++i) {
        QDir(store.temp()).removeRecursively();
        QDir().mkpath(store.temp());
        FirstBookPaint watch;
        watch.clock.start();
        catalog.Operate(QStringLiteral("1"), QStringLiteral("book1.mp3"));
        if (watch.paintedMs >= 0)
            times.push_back(watch.paintedMs);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    const std::vector<double> frames = frameTimes();
    const double frameMs = median(frames);
    std::printf("frame: median %.3f ms, worst %.3f ms over %zu frames\n", frameMs,
                *std::max_element(frames.begin(), frames.end()), frames.size());

    const std::vector<double> openings = openingTimes();
    if (openings.empty()) {
        std::printf("opening: the front cover was never painted\n");
    } else {
        std::printf("opening to front cover painted: median %.1f ms over %zu openings "
                    "(target <= %.0f ms)\n",
                    median(openings), openings.size(), kOpenTargetMs);
    }
    const std::vector<double> operate = operateTimes();
    if (operate.empty()) {
        std::printf("Operate: the book window never painted its front cover\n");
    } else {
        std::printf("Operate to front cover painted: median %.1f ms over %zu openings "
                    "(target <= %.0f ms)\n",
                    median(operate), operate.size(), kOpenTargetMs);
    }
    std::printf("pageturn: ratio=%.3f (target <= 1.0)\n", frameMs / kTargetMs);
    return 0;
}
