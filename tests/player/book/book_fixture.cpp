/*
 * Builds a test book on disk and opens its window over a catalog. The constructor writes both
 * covers into the scratch folder, writes each content page as its where field says, and fills the
 * page table and the content list in step. open then creates and shows the book window. Page files
 * are enciphered through a temporary plain file, and the two event filters count paints or note a
 * show without stopping any event.
 */
#include "tests/player/book/book_fixture.h"

#include "tests/support/tone.h"

#include "platform/store.h"
#include "player/content/crypt_file.h"
#include "player/session/program_values.h"
#include "player/content/page_templates.h"
#include "tests/player/catalog/book_store.h"
#include "tests/support/support.h"

#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace tv::test {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write returns false, as does a file that cannot be opened.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

QByteArray enciphered(const QByteArray &plain)
{
    // The folder and its cipher file go when dir goes out of scope, so the bytes are read back
    // first.
    QTemporaryDir dir;
    const QString cipher = dir.filePath("cipher");
    if (!encipher(plain, cipher))
        return {};
    return readFile(cipher);
}

} // namespace

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++count;
    // Returning false lets every event reach the widget as usual.
    return false;
}

bool ShowWatcher::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Show)
        shown = true;
    return false;
}

bool encipher(const QByteArray &plain, const QString &cipherPath)
{
    QTemporaryDir dir;
    const QString plainPath = dir.filePath("plain");
    // The && skips enciphering when the plain copy could not be written.
    return writeBytes(plainPath, plain)
        && content::cryptFile(plainPath, cipherPath, true) == content::CryptResult::Done;
}

QImage BookFixture::pagePicture(QRgb colour)
{
    QImage image(932, 579, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The band spans x 100 to 399, inside the left half of the 932-pixel picture, so the halves
    // differ.
    painter.fillRect(100, 200, 300, 40, Qt::white);
    return image;
}

QByteArray BookFixture::sound(int ms, int hz)
{
    return toneWav(ms, hz);
}

BookFixture::BookFixture(const QList<TestPage> &pages)
{
    const Store store = Store::current();
    store.createFolders();
    store.createScratch();
    writeBytes(store.scratch() + "/12m.gif", png(pagePicture(kFrontCover)));
    writeBytes(store.scratch() + "/12d.gif", png(pagePicture(kBackCover)));

    m_catalog = std::make_unique<frmMain>();
    // The table runs front cover, then each page keyed "res:template" (p02 with template 6 gives
    // "p02:6"), then back cover.
    m_pages.append("1:1", "d:\\temp_tovi\\12m.gif");
    QString list;
    for (const TestPage &page : pages) {
        writePage(page);
        m_pages.append(page.res + ":" + QString::number(page.templateNumber),
                       "d:\\toviread\\temp\\" + page.res + "\\1.gif");
        list += page.res + ".tovi||" + QString::number(page.templateNumber) + "||x;";
    }
    m_pages.append("1:1", "d:\\temp_tovi\\12d.gif");
    programValues().currentContentList = list;
}

BookFixture::~BookFixture()
{
    // The window goes first because it was built from references to the catalog and its extractor.
    m_window.reset();
    m_catalog.reset();
}

void BookFixture::writePage(const TestPage &page)
{
    const Store store = Store::current();
    const int n = int(templates::mp3Number(page.templateNumber));
    ArchiveFiles files{{"1.gif", enciphered(png(pagePicture(page.colour)))}};
    for (int k = 1; k <= n; ++k)
        files.append({QString::number(k) + ".mp3", enciphered(sound(kSoundMs, 300 + 100 * k))});
    switch (page.where) {
    case TestPage::Unpacked: {
        const QString folder = store.temp() + "/" + page.res;
        QDir().mkpath(folder);
        for (const auto &[name, bytes] : files)
            writeBytes(folder + "/" + name, bytes);
        break;
    }
    case TestPage::Archived:
        installExtractor();
        writePageArchive(store.res() + "/" + page.res + ".tovi", files);
        break;
    case TestPage::Missing:
        break;
    }
}

frmPlay &BookFixture::open(int width, book::ProgressKeeper progress)
{
    m_window = std::make_unique<frmPlay>(*m_catalog, m_catalog->extractor(), m_pages,
                                         std::move(progress));
    m_window->setGeometry(0, 0, width, 800);
    m_window->show();
    m_window->activateWindow();
    (void)QTest::qWaitForWindowActive(m_window.get());
    return *m_window;
}

} // namespace tv::test
