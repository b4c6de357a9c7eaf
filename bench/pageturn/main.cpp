// bench_pageturn: the time to draw one frame of a page turn into the book area's off-screen
// image as the book window does (the first frame whole, each later one where the sheet was
// and is: both halves there and up to 466 sheet columns), median over the 23 frames of 20
// turns (alternately to the next and to the previous page), for the book area as made (a
// 1280 x 800 screen) and scaled for a 1920 x 1080 one; a whole turn in the book window at both
// sizes (the window sized so, median of 10 turns between two content pages); and the time from
// creating the book window to its front cover painted, and from the page command Operate to
// the front cover painted (a demo book from the reference servers, every archive and cover
// already in the store, none unpacked), medians of 20 openings. The last line compares the
// slower frame with 2 ms, so that a turn is paced by its 5 ms delays, and the wide screen's
// turn with the 1280 x 800 one's (at most 10 % apart); the larger of the two ratios.
#include "art/artwork.h"
#include "player/book/book_area.h"
#include "player/book/book_scale.h"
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
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTurns = 20;
constexpr int kOpenings = 20;
constexpr double kTargetMs = 2.0;
constexpr double kOpenTargetMs = 300.0;
constexpr int kToolbarHeight = 39;
constexpr int kWindowTurns = 10;
// A turn on the wide screen may take this share longer or shorter than on 1280 x 800.
constexpr double kTurnSlack = 0.10;
const QSize kSmallScreen{1280, 800};
const QSize kWideScreen{1920, 1080};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QImage noise(quint32 seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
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

// Frames drawn as the book window on a screen of that size draws them: the book area, the
// spread and the pictures at its scale, the sheet's positions scaled.
std::vector<double> frameTimes(QSize screen)
{
    using namespace tv::book;
    const BookScale scale = BookScale::toFit(screen, kToolbarHeight);
    const QImage background = tv::art::render(QStringLiteral("book_frame"),
                                              scale.size(BookArea::kFrameSize), Qt::black);
    const QRect page = scale.rect(spreadAt(252));
    const QImage pic1 = noise(1, page.size());
    const QImage pic2 = noise(2, page.size());
    QImage surface = background;
    std::vector<double> times;
    QElapsedTimer clock;
    for (int turn = 0; turn < kTurns; ++turn) {
        const bool next = turn % 2 == 0;
        QRect sheet;
        for (int frame = 0; frame < 23; ++frame) {
            const int x = next ? kPageWidth - 40 * frame : 40 * frame;
            const bool reverse = next ? x >= kPageWidth / 2.0 : x > kPageWidth / 2.0;
            clock.start();
            sheet = drawTurnFrame(surface, background, pic1, pic2, scale.length(x), page, reverse,
                                  sheet)
                        .sheet;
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

// Whole turns in the book window sized as the screen: back and forth between two content
// pages, each decoded, animated and painted as a reader sees it.
std::vector<double> turnTimes(QSize screen)
{
    tv::test::BookFixture book({{"p01", 1, 0xffc03030}, {"p02", 2, 0xff30c030}});
    tv::frmPlay &window = book.open();
    window.setGeometry(QRect(QPoint(0, 0), screen));
    QCoreApplication::processEvents();
    window.R2L();
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < kWindowTurns; ++i) {
        clock.start();
        if (i % 2 == 0)
            window.R2L();
        else
            window.L2R();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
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

    double frameMs = 0;
    for (const QSize screen : {kSmallScreen, kWideScreen}) {
        const std::vector<double> frames = frameTimes(screen);
        const double ms = median(frames);
        frameMs = std::max(frameMs, ms);
        std::printf("frame at %dx%d (scale %.4g): median %.3f ms, worst %.3f ms over %zu "
                    "frames\n",
                    screen.width(), screen.height(),
                    tv::book::BookScale::toFit(screen, kToolbarHeight).factor(), ms,
                    *std::max_element(frames.begin(), frames.end()), frames.size());
    }
    const double smallTurnMs = median(turnTimes(kSmallScreen));
    const double wideTurnMs = median(turnTimes(kWideScreen));
    std::printf("turn in the window: median %.1f ms at %dx%d, %.1f ms at %dx%d over %d turns "
                "(target: at most %.0f %% apart)\n",
                smallTurnMs, kSmallScreen.width(), kSmallScreen.height(), wideTurnMs,
                kWideScreen.width(), kWideScreen.height(), kWindowTurns,
                kTurnSlack * 100);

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
    const double ratio =
        std::max(frameMs / kTargetMs, std::abs(wideTurnMs / smallTurnMs - 1) / kTurnSlack);
    std::printf("pageturn: ratio=%.3f (target <= 1.0)\n", ratio);
    return 0;
}
