// The book window's page turns: preparing the pictures of the page being left and of the page
// being reached, and animating the sheet between them.
#include "player/book/frm_play.h"

#include "platform/store.h"
#include "platform/wait.h"
#include "player/book/book_area.h"
#include "player/book/missing_page.h"
#include "player/book/page_table.h"
#include "player/book/page_template.h"
#include "player/book/page_turn.h"
#include "player/content/archive_extractor.h"
#include "player/content/crypt_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

constexpr int kFrameStep = 40;
constexpr int kFrameDelayMs = 5;
constexpr int kLeavingDelayMs = 5;
constexpr int kReachingDelayMs = 50;

// Covers are decoded by the book opening already and are shown as they are.
bool isCover(const QString &pageFile)
{
    return pageFile.contains(QLatin1String("m.gif")) || pageFile.contains(QLatin1String("d.gif"));
}

} // namespace

QString frmPlay::decodedPicture()
{
    return Store::current().scratch() + QStringLiteral("/1.gif");
}

frmPlay::PageItem frmPlay::readPage(int k)
{
    const book::PageTable::Page page = m_pages.page(k);
    m_currentFile = k >= 0 && k < m_pages.pageCount() ? Store::current().localPath(page.picture)
                                                      : QString();
    return {page.resName, page.templateNumber};
}

frmPlay::PageItem frmPlay::preparePage(int k, int delay)
{
    const PageItem page = readPage(k);
    if (isCover(m_currentFile)) {
        m_shownFile = m_currentFile;
    } else {
        m_shownFile = decodedPicture();
        decodePage(page, delay);
    }
    return page;
}

void frmPlay::decodePage(const PageItem &page, int delay)
{
    // The decoded copy is one file for every page: the one before goes first, so a page
    // that cannot be fetched, unpacked or decoded shows no picture rather than the page
    // decoded last under its own number.
    QFile::remove(m_shownFile);
    if (!QFileInfo::exists(m_currentFile)) {
        const QString archive = page.resName + QStringLiteral(".tovi");
        downloadRes(archive);
        m_extractor.unRAR(archive);
    }
    content::cryptFile(m_shownFile, m_currentFile, false);
    // Scaled up, the picture is fitted to the spread within the pause, which keeps the turn's
    // pace: the load after the pause finds the same bytes and takes the fitted picture kept.
    QElapsedTimer fitting;
    fitting.start();
    if (!m_scale.isOne())
        m_pictures.load(m_shownFile, pictureSize());
    Delay(std::max(0, delay - int(fitting.elapsed())));
}

void frmPlay::loadPicture(QImage &buffer)
{
    // A picture that cannot be loaded leaves the buffer empty: the page shows the frame's
    // empty paper.
    buffer = m_pictures.load(m_shownFile, pictureSize());
}

void frmPlay::R2L()
{
    m_missingPage->clear();
    initParma();
    const int count = pageCount();
    if (m_currentPage == count - 1) {
        m_page1->hide();
        return;
    }
    if (m_currentPage == count - 2)
        m_picRigthBorder->show();
    preparePage(m_currentPage, kLeavingDelayMs);
    loadPicture(m_pic1);

    m_currentPage = qint16(m_currentPage + 1 > count - 1 ? 0 : m_currentPage + 1);
    PageItem page;
    if (m_currentPage == count - 1) {
        page = readPage(m_currentPage);
        m_shownFile = m_currentFile;
        m_page1->hide();
    } else {
        page = preparePage(m_currentPage, kReachingDelayMs);
    }
    m_page1->setText(QString::number(m_currentPage));
    loadPicture(m_pic2);
    playSample(page.templateNumber, page.resName, m_pic2);

    // The buffers hold other pictures than any frame drawn before.
    m_sheetShown = QRect();
    // The sheet's positions as made, drawn s times further: the same frames, as many.
    for (int x = book::kPageWidth; x >= book::roundEven(book::kPageWidth / 50.0); x -= kFrameStep) {
        m_x = m_scale.length(x);
        QElapsedTimer drawing;
        drawing.start();
        Blting(x >= book::kPageWidth / 2.0);
        Delay(frameDelay(drawing.nsecsElapsed()));
    }

    // Both buffers hold the page reached, which Pic2 was loaded with.
    m_pic1 = m_pic2;
    refreshSpread(m_pic2);
    showTemplateAfterTurn();
    noteMissingPage();
}

void frmPlay::L2R()
{
    m_missingPage->clear();
    initParma();
    if (m_currentPage == 0)
        return;
    if (m_currentPage == 1)
        m_picLeftBorder->show();
    preparePage(m_currentPage, kLeavingDelayMs);
    loadPicture(m_pic2);

    m_currentPage = qint16(m_currentPage - 1 < 0 ? pageCount() - 1 : m_currentPage - 1);
    const PageItem page = readPage(m_currentPage);
    m_shownFile = decodedPicture();
    if (m_currentPage == 0) {
        m_page1->hide();
        m_shownFile = m_currentFile;
    } else {
        if (isCover(m_currentFile))
            m_shownFile = m_currentFile;
        else
            decodePage(page, kLeavingDelayMs);
        m_page1->show();
    }
    loadPicture(m_pic1);
    playSample(page.templateNumber, page.resName, m_pic1);

    m_sheetShown = QRect();
    const int lastX = book::roundEven(book::kPageWidth - book::kPageWidth / 50.0);
    for (int x = 0; x <= lastX; x += kFrameStep) {
        m_x = m_scale.length(x);
        QElapsedTimer drawing;
        drawing.start();
        Blting(x > book::kPageWidth / 2.0);
        Delay(frameDelay(drawing.nsecsElapsed()));
    }

    m_pic2 = m_pic1;
    refreshSpread(m_pic1);
    m_page1->setText(QString::number(m_currentPage));
    showTemplateAfterTurn();
    noteMissingPage();
}

int frmPlay::frameDelay(qint64 drawingNs) const
{
    if (m_scale.isOne())
        return kFrameDelayMs;
    // Scaled up, a frame draws s² times the pixels: the drawing beyond its share at scale 1
    // comes off the pause, so the turn keeps its pace.
    const double s2 = m_scale.factor() * m_scale.factor();
    const double extraMs = drawingNs / 1e6 * (1 - 1 / s2);
    return std::max(0, int(std::lrint(kFrameDelayMs - extraMs)));
}

void frmPlay::showTemplateAfterTurn()
{
    if (m_currentPage == pageCount() - 1 || m_currentPage < 1)
        return;
    if (m_currentTemplate) {
        m_currentTemplate->show();
        m_currentTemplate->raise();
    }
    m_picLeftBorder->hide();
    m_picRigthBorder->hide();
}

void frmPlay::Blting(bool Reverse)
{
    const book::FrameDamage damage =
        book::drawTurnFrame(m_picture2->surface(), m_picture2->background(), m_pic1, m_pic2, m_x,
                            m_spread, Reverse, m_sheetShown);
    m_sheetShown = damage.sheet;
    m_picture2->update(damage.changed);
}

void frmPlay::Delay(int tSet)
{
    // Sleeps while nothing happens instead of spinning on the clock.
    wait::runEventsFor(tSet);
}

} // namespace tv
