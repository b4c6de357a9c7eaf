// The narration speed: its file beside the user's progress file, and the toolbar's buttons in a
// real book window over a real catalog window, with sounds through the test run's sound server.
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/book/page_template.h"
#include "player/book/speed_chooser.h"
#include "player/book/speed_file.h"
#include "tests/player/book/book_fixture.h"
#include "tests/player/catalog/book_store.h"
#include "tests/support/support.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

// The speed file's name comes from the progress file's name with its suffix swapped:
// "progress/user.txt" gives "progress/user.speed". An empty progress path gives an empty name, and
// writing to that fails, which stands for nobody being logged in.
TEST(NarrationSpeedFile, KeepsTheChoiceAndReadsAnythingElseAsNormal)
{
    QTemporaryDir dir;
    const QString file = book::speedFileOf(dir.filePath("progress/user.txt"));
    EXPECT_EQ(file, dir.filePath("progress/user.speed"));
    EXPECT_TRUE(book::speedFileOf({}).isEmpty());

    EXPECT_EQ(book::readSpeed(file), book::NarrationSpeed::Normal) << "no file yet";
    // Each speed in kNarrationSpeeds must survive a write followed by a read.
    for (const book::NarrationSpeed speed : book::kNarrationSpeeds) {
        ASSERT_TRUE(book::writeSpeed(file, speed));
        EXPECT_EQ(book::readSpeed(file), speed);
    }
    // The folder holding the speed file must be open to its owner alone; "& 0777" drops the
    // file-type bits before comparing.
    EXPECT_EQ(fileMode(QFileInfo(file).path()) & 0777, 0700);

    // Contents the code never writes: empty, an unknown word with a newline, a word repeated, and
    // 4096 bytes. Each must read back as Normal rather than fail.
    const QByteArray foreign[] = {"", "very slow\n", "fast fast", QByteArray(4096, 'x')};
    for (const QByteArray &bytes : foreign) {
        // Only the first 20 bytes go into the trace, so the 4096-byte case stays readable.
        SCOPED_TRACE(bytes.left(20).constData());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        EXPECT_EQ(book::readSpeed(file), book::NarrationSpeed::Normal);
    }
    EXPECT_FALSE(book::writeSpeed({}, book::NarrationSpeed::Slow)) << "nobody logged in";
}

TEST(NarrationSpeedFile, RatesAndCaptions)
{
    const struct
    {
        book::NarrationSpeed speed;
        double rate;
        const char *caption;
    } cases[] = {
        {book::NarrationSpeed::Slow, 0.75, "慢"},
        {book::NarrationSpeed::Normal, 1.0, "正常"},
        {book::NarrationSpeed::Fast, 1.25, "快"},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(book::rateOf(c.speed), c.rate);
        EXPECT_EQ(book::captionOf(c.speed), QString::fromUtf8(c.caption));
    }
}

// Buttons are found by their caption alone, with nullptr when none matches, so the tests depend on
// captionOf's text.
QAbstractButton *speedButton(frmPlay &w, const char *caption)
{
    for (QAbstractButton *button : w.speedChooser()->findChildren<QAbstractButton *>()) {
        if (button->text() == QString::fromUtf8(caption))
            return button;
    }
    return nullptr;
}

// The speed file lives beside this progress file, under the current store's root.
QString progressPath()
{
    return Store::current().root() + "/progress/user.txt";
}

// The chooser must lie strictly right of the volume control and strictly left of the auto-play
// switch.
TEST(NarrationSpeedInTheBookWindow, SitsBetweenVolumeAndSwitchAndIsRememberedForTheUser)
{
    BookFixture book(kThreePageBook);
    // Opening with a ProgressKeeper gives the window a user, so a choice is written to that user's
    // speed file.
    frmPlay &w = book.open(1280, book::ProgressKeeper(progressPath(), 12, 5));
    const QRect volume = w.Picture1()->geometry();
    const QRect speed = w.speedChooser()->geometry();
    const QRect toggle = w.mm_checkbox1()->geometry();
    EXPECT_GT(speed.left(), volume.right());
    EXPECT_GT(toggle.left(), speed.right());
    EXPECT_TRUE(w.speedChooser()->isVisible());
    EXPECT_DOUBLE_EQ(w.WindowsMediaPlayer1()->playbackRate(), 1.0);
    ASSERT_TRUE(speedButton(w, "正常") && speedButton(w, "正常")->isChecked());

    QAbstractButton *slow = speedButton(w, "慢");
    ASSERT_TRUE(slow);
    // The buttons are exclusive: Slow becomes checked and Normal unchecked. The player's rate
    // changes to 0.75 at once, and the file already holds Slow.
    QTest::mouseClick(slow, Qt::LeftButton);
    EXPECT_TRUE(slow->isChecked());
    EXPECT_FALSE(speedButton(w, "正常")->isChecked());
    EXPECT_DOUBLE_EQ(w.WindowsMediaPlayer1()->playbackRate(), 0.75);
    EXPECT_EQ(book::readSpeed(book::speedFileOf(progressPath())), book::NarrationSpeed::Slow);

    // A hot spot now plays slowly, to its real end.
    w.R2L();
    bool ended = false;
    // The flag latches once MediaEnded has been seen, so a later state change cannot clear it.
    QObject::connect(w.WindowsMediaPlayer1(), &MediaPlayer::playStateChange,
                     [&](int state) { ended = ended || state == MediaPlayer::MediaEnded; });
    // The first page's template hot spot plays at 0.75, and the test allows it up to 10 s to reach
    // its end.
    QTest::mouseClick(w.sample(kThreePageBook[0].templateNumber)->Label1(0), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return ended; }, 10000));
    w.close();
}

TEST(NarrationSpeedInTheBookWindow, OpensWithTheUsersLastChoice)
{
    BookFixture book(kThreePageBook);
    // The speed file is written before the window opens, so the window must read it at start.
    ASSERT_TRUE(book::writeSpeed(book::speedFileOf(progressPath()), book::NarrationSpeed::Fast));
    frmPlay &w = book.open(1280, book::ProgressKeeper(progressPath(), 12, 5));
    EXPECT_TRUE(speedButton(w, "快")->isChecked());
    EXPECT_DOUBLE_EQ(w.WindowsMediaPlayer1()->playbackRate(), 1.25);
}

TEST(NarrationSpeedInTheBookWindow, WithoutAUserTheChoiceLastsOnlyForTheWindow)
{
    BookFixture book(kThreePageBook);
    frmPlay &w = book.open();
    QTest::mouseClick(speedButton(w, "快"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.WindowsMediaPlayer1()->playbackRate(), 1.25);
    // Without a user, no progress folder is created at all.
    EXPECT_FALSE(QFileInfo::exists(Store::current().root() + "/progress"));
}

} // namespace
} // namespace tv::test
