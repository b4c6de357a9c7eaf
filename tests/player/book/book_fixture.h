#pragma once

#include "player/book/frm_play.h"
#include "player/book/page_table.h"
#include "player/book/progress_keeper.h"
#include "player/catalog/frm_main.h"
#include "tests/player/player_fixture.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

namespace tv::test {

// The image as a PNG file's bytes.
QByteArray png(const QImage &image);
// Replaces the file at path with bytes; false when it cannot be written whole.
bool writeBytes(const QString &path, const QByteArray &bytes);

// One content page of a test book.
struct TestPage
{
    enum Where {
        Unpacked, // its folder under the store's temp folder holds the enciphered files
        Archived, // its page archive waits in the store's res folder
        Missing,  // neither: it can only be downloaded
    };
    QString res;
    int templateNumber = 1;
    QRgb colour = 0;
    Where where = Unpacked;
};

// The window tests' usual book: three content pages, each in a colour of its own.
inline const QList<TestPage> kThreePageBook{
    {"p01", 1, 0xffc03030},
    {"p02", 6, 0xffc0c030},
    {"p03", 5, 0xff30c0c0},
};

// A book in a temporary drive root, opened the way the catalog leaves it: both covers decoded in
// the scratch folder, the page table built, the content list as the current one; then the
// book window over a catalog window at a given width. The download server
// is a closed port, so nothing can be fetched. Narration files are short real sounds.
class BookFixture
{
public:
    static constexpr QRgb kFrontCover = 0xff3060c0;
    static constexpr QRgb kBackCover = 0xff20a040;
    static constexpr int kSoundMs = 600;

    explicit BookFixture(const QList<TestPage> &pages);
    ~BookFixture();

    // Creates the book window and shows it at width x 800, resuming where progress says.
    frmPlay &open(int width = 1280, book::ProgressKeeper progress = {});
    // Writes a page's files as page.where says (the book's pages are written on construction).
    void writePage(const TestPage &page);
    frmPlay &window() { return *m_window; }
    frmMain &catalog() { return *m_catalog; }
    const book::PageTable &pages() const { return m_pages; }
    LinkRecorder &link() { return m_link; }
    QString drive() const { return m_env.drive(); }

    // A spread picture: one colour with a white band in its left half, so its halves differ.
    static QImage pagePicture(QRgb colour);
    // A short tone as a WAV file.
    static QByteArray sound(int ms = kSoundMs, int hz = 440);

private:
    PlayerEnvironment m_env{false};
    LinkRecorder m_link;
    std::unique_ptr<frmMain> m_catalog;
    book::PageTable m_pages;
    std::unique_ptr<frmPlay> m_window;
};

// Counts the paint events of a widget: the frames drawn into it.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override;
};

// Records whether a widget was shown at some moment.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(QWidget *widget) { widget->installEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override;
};

// Enciphers bytes into the container file cipherPath.
bool encipher(const QByteArray &plain, const QString &cipherPath);

} // namespace tv::test
