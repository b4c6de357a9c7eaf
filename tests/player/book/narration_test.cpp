// Narration and auto-play with real sound through the test run's PulseAudio null sink: the
// queue a page gets, auto-play through a book, switching it off and on, restarting from the
// back cover.
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/book/page_template.h"
#include "tests/player/book/book_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// One narration as auto-play started it: the page, the file playing and the outlines shown.
struct Narration
{
    int page = 0;
    QString file;
    QList<int> outlined;
    bool operator==(const Narration &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Narration &n)
{
    out << "{page " << n.page << ", " << qPrintable(n.file) << ", outlined";
    for (int i : n.outlined)
        out << " " << i;
    return out << "}";
}

// Records each narration auto-play starts (when Timer1 has run continuePlay).
class NarrationLog
{
public:
    explicit NarrationLog(frmPlay &w) : m_window(w)
    {
        QObject::connect(w.Timer1(), &QTimer::timeout, &m_context, [this] { record(); });
    }
    QList<Narration> entries;

private:
    void record()
    {
        const QString url = m_window.WindowsMediaPlayer1()->url();
        if (url.isEmpty() || !m_window.currentTemplate())
            return;
        Narration n{m_window.currentPage(), QFileInfo(url).fileName(), {}};
        for (int i = 0; i < m_window.currentTemplate()->mp3_number(); ++i) {
            if (m_window.currentTemplate()->shape(i)->isVisibleTo(m_window.currentTemplate()))
                n.outlined.append(i);
        }
        entries.append(n);
    }

    frmPlay &m_window;
    QObject m_context;
};

void clickSwitch(frmPlay &w)
{
    QTest::mouseClick(w.mm_checkbox1(), Qt::LeftButton, {}, QPoint(10, 8));
}

QList<Narration> narrations(int page, const QList<int> &spots)
{
    QList<Narration> list;
    for (int spot : spots)
        list.append({page, QString::number(spot + 1) + ".mp3", {spot}});
    return list;
}

TEST(Narration, PageQueueIsDecodedFromItsFolderAndReplacesEarlierFiles)
{
    BookFixture book({{"p01", 5, 0xffc03030}});
    frmPlay &w = book.open();
    const QString scratch = Store::current().scratch();
    QFile stale(scratch + "/7.mp3");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    w.R2L();
    EXPECT_EQ(w.List1(), QStringList({scratch + "/1.mp3", scratch + "/2.mp3"}));
    EXPECT_EQ(readFile(scratch + "/1.mp3"), BookFixture::sound(BookFixture::kSoundMs, 400));
    EXPECT_EQ(readFile(scratch + "/2.mp3"), BookFixture::sound(BookFixture::kSoundMs, 500));
    EXPECT_FALSE(QFileInfo::exists(scratch + "/7.mp3"));
    EXPECT_EQ(QDir(scratch).entryList({"*.mp3"}, QDir::Files).size(), 2);
}

TEST(Narration, WithAutoPlayOffTheEndOfASoundChangesNothing)
{
    BookFixture book({{"p01", 5, 0xffc03030}, {"p02", 7, 0xff30c030}});
    frmPlay &w = book.open();
    w.R2L();
    bool ended = false;
    QObject::connect(w.WindowsMediaPlayer1(), &MediaPlayer::playStateChange, [&](int state) {
        ended = ended || state == MediaPlayer::MediaEnded;
    });
    QTest::mouseClick(w.sample(5)->Label1(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.List1().size(), 2);
    EXPECT_FALSE(w.Timer1()->isActive());
}

// Auto-play from the front cover through a five-spot page, off during its third narration and
// on again, off and on in the pause after the fourth, then a one-spot page that turns right
// after its narration, to the back cover.
TEST(Narration, AutoPlayReadsTheBookAndResumesTheInterruptedHotSpot)
{
    BookFixture book({{"p01", 2, 0xffc03030}, {"p02", 7, 0xff30c030}});
    frmPlay &w = book.open();
    NarrationLog log(w);

    clickSwitch(w);
    EXPECT_EQ(w.autoPlay(), 1);
    EXPECT_EQ(w.mm_checkbox1()->caption(), QStringLiteral("自动播放: 开"));
    EXPECT_EQ(w.currentPage(), 1);

    ASSERT_TRUE(waitUntil([&] { return log.entries.size() == 3; }, 20000));
    QTest::qWait(100); // well inside the third sound
    clickSwitch(w);
    EXPECT_EQ(w.autoPlay(), 0);
    EXPECT_EQ(w.mm_checkbox1()->caption(), QStringLiteral("自动播放: 关"));
    EXPECT_TRUE(w.WindowsMediaPlayer1()->url().isEmpty());
    EXPECT_EQ(w.narrationCounter(), 2);

    clickSwitch(w);
    // Off and on again in the pause after the fourth narration: nothing was interrupted, so
    // the fifth follows.
    ASSERT_TRUE(waitUntil([&] { return w.List1().size() == 1; }, 20000));
    ASSERT_EQ(log.entries.size(), 5);
    clickSwitch(w);
    EXPECT_EQ(w.narrationCounter(), 4);
    clickSwitch(w);
    ASSERT_TRUE(waitUntil([&] { return w.currentPage() == 3; }, 40000));
    EXPECT_EQ(log.entries, narrations(1, {0, 1, 2, 2, 3, 4}) + narrations(2, {0}));
    clickSwitch(w);
}

// Space is a click on the switch: on from the front cover (caption, flag, the book opens and
// narrates), off again in the middle of a narration (caption, flag, the sound stops and is
// narrated again when auto-play resumes).
TEST(Narration, SpaceWorksTheSwitchAsAClickDoes)
{
    BookFixture book({{"p01", 2, 0xffc03030}});
    frmPlay &w = book.open();
    NarrationLog log(w);

    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Space);
    EXPECT_TRUE(w.mm_checkbox1()->isChecked());
    EXPECT_EQ(w.autoPlay(), 1);
    EXPECT_EQ(w.mm_checkbox1()->caption(), QStringLiteral("自动播放: 开"));
    EXPECT_EQ(w.currentPage(), 1);
    ASSERT_TRUE(waitUntil([&] { return log.entries.size() == 2; }, 20000));

    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Space);
    EXPECT_FALSE(w.mm_checkbox1()->isChecked());
    EXPECT_EQ(w.autoPlay(), 0);
    EXPECT_EQ(w.mm_checkbox1()->caption(), QStringLiteral("自动播放: 关"));
    EXPECT_TRUE(w.WindowsMediaPlayer1()->url().isEmpty());
    EXPECT_EQ(w.narrationCounter(), 1);

    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Space);
    EXPECT_EQ(w.autoPlay(), 1);
    ASSERT_TRUE(waitUntil([&] { return log.entries.size() == 3; }, 20000));
    EXPECT_EQ(log.entries, narrations(1, {0, 1, 1}));
    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Space);
    EXPECT_EQ(w.autoPlay(), 0);
}

TEST(Narration, AutoPlayOnAtTheBackCoverRestartsTheBook)
{
    BookFixture book({{"p01", 7, 0xffc03030}});
    frmPlay &w = book.open();
    QTest::mouseClick(w.Image3(), Qt::LeftButton);
    ASSERT_EQ(w.currentPage(), 2);
    ShowWatcher leftBorder(w.picLeftBorder());

    clickSwitch(w);
    EXPECT_TRUE(leftBorder.shown);
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_FALSE(w.picLeftBorder()->isVisible());
    EXPECT_TRUE(w.sample(7)->isVisible());
    EXPECT_TRUE(w.Timer2()->isActive());
    clickSwitch(w);
}

} // namespace
} // namespace tv::test
