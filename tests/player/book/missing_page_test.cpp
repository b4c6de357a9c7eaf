// A page whose archive cannot be fetched mid-book: the note on its paper, fetching it again by
// itself from a real download server once that answers, and the note going with the page.
#include "platform/settings.h"
#include "platform/store.h"
#include "player/book/book_area.h"
#include "player/book/missing_page.h"
#include "player/book/page_template.h"
#include "player/book/page_turn.h"
#include "tests/player/book/book_fixture.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

constexpr QRgb kGoneColour = 0xff8060a0;
constexpr QRgb kNextColour = 0xffc03030;

QRgb spreadPixel(frmPlay &w, int x, int y)
{
    return w.Picture2()->surface().pixel(book::kPageLeft + x, w.y0() + y);
}

QRgb emptyPaper(frmPlay &w)
{
    return w.Picture2()->background().pixel(book::kPageLeft + 600, w.y0() + 10);
}

bool noteShown(frmPlay &w)
{
    const QLabel *note = w.missingPage()->note();
    return note->isVisible() && note->text() == book::MissingPage::text();
}

// A download server of its own for the book, with the page archive "gone.tovi" kept aside until
// a case puts it on the server. The book fixture restores the settings when it goes.
class PageServer
{
public:
    explicit PageServer(BookFixture &book) : m_data(false), m_server(m_data.path())
    {
        book.writePage({"gone", 3, kGoneColour, TestPage::Archived});
        m_archive = readFile(Store::current().res() + "/gone.tovi");
        QFile::remove(Store::current().res() + "/gone.tovi");
        qputenv("TOVIREAD_DOWNLOAD_SERVER", m_server.downloadBase().toUtf8());
        Settings::setLauncherDir({});
    }

    bool ready() const { return m_server.isRunning() && !m_archive.isEmpty(); }
    bool putArchive() const { return m_data.write("download/res/gone.tovi", m_archive); }
    ReferenceServer &server() { return m_server; }

private:
    DataFolder m_data;
    ReferenceServer m_server;
    QByteArray m_archive;
};

TEST(MissingPage, NoteUntilTheServerAnswersThenThePageComesByItself)
{
    struct Case
    {
        const char *name;
        std::function<bool(PageServer &)> fail; // before the book opens
        std::function<bool(PageServer &)> mend; // once the note is there
    };
    const Case cases[] = {
        {"archive not on the server yet", [](PageServer &) { return true; },
         [](PageServer &s) { return s.putArchive(); }},
        {"server drops every connection",
         [](PageServer &s) {
             return s.putArchive() && s.server().setFault("download/res/", "drop");
         },
         [](PageServer &s) { return s.server().clearFaults(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookFixture book({{"gone", 3, kGoneColour, TestPage::Missing}, {"p02", 1, kNextColour}});
        PageServer server(book);
        ASSERT_TRUE(server.ready()) << qPrintable(server.server().error());
        ASSERT_TRUE(c.fail(server));
        frmPlay &w = book.open();

        w.R2L();
        EXPECT_EQ(w.currentPage(), 1);
        EXPECT_TRUE(noteShown(w));
        EXPECT_EQ(spreadPixel(w, 600, 10), emptyPaper(w));
        // The note lies on the paper.
        const QRect paper(w.Picture2()->pos() + QPoint(book::kPageLeft, w.y0()),
                          QSize(book::kPageWidth, book::kPageHeight));
        EXPECT_TRUE(paper.contains(w.missingPage()->note()->geometry()));
        QDir().mkpath(artifactsDir() + "/book");
        w.grab().save(artifactsDir() + "/book/missing-page-note.png");

        // A try that brings nothing keeps the note and schedules the next one.
        ASSERT_TRUE(waitUntil([&] {
            return w.missingPage()->triesMade() >= 1 && w.missingPage()->tryScheduled();
        }, 15000));
        EXPECT_TRUE(noteShown(w));
        EXPECT_EQ(spreadPixel(w, 600, 10), emptyPaper(w));

        ASSERT_TRUE(c.mend(server));
        ASSERT_TRUE(waitUntil([&] { return spreadPixel(w, 600, 10) == kGoneColour; }, 30000));
        EXPECT_FALSE(w.missingPage()->note()->isVisible());
        EXPECT_FALSE(w.missingPage()->tryScheduled());
        EXPECT_EQ(w.currentPage(), 1);
        EXPECT_TRUE(w.sample(3)->isVisible());
        EXPECT_TRUE(QFileInfo::exists(Store::current().temp() + "/gone/1.gif"));

        // The book reads on as usual.
        w.R2L();
        EXPECT_EQ(spreadPixel(w, 600, 10), kNextColour);
        EXPECT_FALSE(w.missingPage()->note()->isVisible());
    }
}

// The note and its tries belong to the page: turning away or closing the book ends them.
TEST(MissingPage, TurningAwayOrClosingEndsTheTries)
{
    struct Case
    {
        const char *name;
        std::function<void(frmPlay &)> leave;
    };
    const Case cases[] = {
        {"turn to the next page", [](frmPlay &w) { w.R2L(); }},
        {"turn back to the cover", [](frmPlay &w) { w.L2R(); }},
        {"close the book", [](frmPlay &w) { w.closeBook(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's download server is a closed port: nothing can be fetched.
        BookFixture book({{"gone", 3, kGoneColour, TestPage::Missing}, {"p02", 1, kNextColour}});
        frmPlay &w = book.open();
        w.R2L();
        ASSERT_TRUE(noteShown(w));
        EXPECT_TRUE(w.missingPage()->tryScheduled());
        c.leave(w);
        EXPECT_FALSE(w.missingPage()->note()->isVisible());
        EXPECT_FALSE(w.missingPage()->tryScheduled());
    }
}

TEST(MissingPage, PausesDoubleUpToTheLongest)
{
    const book::RetryBackoff backoff{2000, 30000, 12};
    const int expected[] = {2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int n = 0; n < int(std::size(expected)); ++n)
        EXPECT_EQ(backoff.pauseBefore(n), expected[n]) << n;
    EXPECT_EQ(backoff.pauseBefore(1000), 30000);
}

} // namespace
} // namespace tv::test
