// The book window's narration and auto-play: the page's template and narration queue, the
// auto-play switch, the pacing timers, the end of each narration, and the background
// extraction pass.
#include "player/book/frm_play.h"

#include "controls/mm_checkbox.h"
#include "platform/media.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/book/page_template.h"
#include "player/content/archive_extractor.h"
#include "player/content/crypt_file.h"
#include "player/content/page_templates.h"
#include "player/session/program_values.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

namespace tv {

namespace {

constexpr int kPauseAfterTurnMs = 1000;

// Enables a timer the way a timer control does: one already running keeps its rhythm.
void enable(QTimer *timer)
{
    if (!timer->isActive())
        timer->start();
}

} // namespace

void frmPlay::playSample(const QString &sample, const QString &resName, const QImage &objPic)
{
    // Every turn sets up the page it reaches here: the place of the book changes.
    m_progress.pageShown(m_currentPage);
    // Templates 1 to 9 are the window's controls sample11 to sample91.
    m_currentTemplate = this->sample(templates::numberOf(sample));
    const Store store = Store::current();
    if (m_currentTemplate) {
        m_currentTemplate->hide();
        m_currentTemplate->setGeometry(QRect(templatePosition(), templateSize()));
        m_currentTemplate->setPage(m_currentPage);
        m_currentTemplate->setFocusBox(m_txtCallKeyUp);
        m_currentTemplate->setPath(store.scratch(), objPic);
    }

    m_list1.clear();
    m_player->close();
    QDir scratch(store.scratch());
    const QStringList narrations =
        scratch.entryList({QStringLiteral("*.mp3")}, QDir::Files | QDir::Hidden);
    for (const QString &name : narrations)
        QFile::remove(scratch.filePath(name));

    if (!m_currentTemplate)
        return;
    const int n = m_currentTemplate->mp3_number();
    for (int k = 1; k <= n; ++k) {
        const QString file = store.scratch() + QStringLiteral("/%1.mp3").arg(k);
        m_list1.append(file);
        content::cryptFile(file, store.temp() + QLatin1Char('/') + resName
                                     + QStringLiteral("/%1.mp3").arg(k),
                           false);
    }
}

void frmPlay::initParma()
{
    // A turn before the saved spread could be shown: the reader has moved on.
    m_resumePending = false;
    if (m_currentTemplate)
        m_currentTemplate->hide();
    m_narrationCounter = 0;
    m_narrationRunning = false;
    m_list1.clear();
    m_player->close();
    if (m_autoPlay > 0)
        enable(m_timer2);
}

void frmPlay::switchClicked()
{
    m_autoPlay = m_checkbox->isChecked() ? 1 : 0;
    m_progress.autoPlaySet(m_autoPlay == 1);
    m_timer2->stop();
    if (m_autoPlay == 1) {
        if (m_currentPage == 0)
            R2L();
        if (m_currentPage == pageCount() - 1) {
            // From the back cover the book starts over.
            m_currentPage = 0;
            m_picLeftBorder->show();
            R2L();
        }
        enable(m_timer2);
    } else {
        m_timer1->stop();
        m_player->close();
        // The narration that was interrupted is narrated again when auto-play resumes.
        if (m_narrationRunning && m_narrationCounter > 0) {
            --m_narrationCounter;
            m_narrationRunning = false;
        }
    }
    const QString state = m_checkbox->isChecked() ? QStringLiteral("开") : QStringLiteral("关");
    m_checkbox->setCaption(QStringLiteral("自动播放: ") + state);
}

void frmPlay::watchPacing()
{
    if (m_unloaded)
        return;
    enable(m_timer1);
    m_timer2->stop();
}

void frmPlay::startNarration()
{
    m_timer1->stop();
    if (m_unloaded)
        return;
    continuePlay();
}

void frmPlay::continuePlay()
{
    if (m_list1.isEmpty())
        return;
    if (!m_currentTemplate || m_narrationCounter >= m_currentTemplate->mp3_number())
        return;
    m_currentTemplate->Label1_Click(m_narrationCounter);
    m_player->setUrl(m_list1.first());
    ++m_narrationCounter;
    m_narrationRunning = true;
}

void frmPlay::onPlayStateChange(int newState)
{
    if (newState != MediaPlayer::MediaEnded || m_unloaded)
        return;
    if (m_autoPlay > 0 && !m_list1.isEmpty()) {
        m_player->close();
        m_list1.removeFirst();
        m_narrationRunning = false;
        enable(m_timer1);
    }
    if (m_autoPlay > 0 && m_list1.isEmpty()) {
        // The page's last narration has ended: on to the next page.
        m_narrationCounter = 0;
        m_timer1->stop();
        R2L();
        wait::sleepMs(kPauseAfterTurnMs);
        // The window may have been closed while the turn ran events.
        if (!m_unloaded)
            enable(m_timer1);
    }
}

void frmPlay::extractionPass()
{
    m_timer3->stop();
    if (m_unloaded)
        return;
    m_extractor.unRARList(programValues().currentContentList, m_timer3);
    // The spread the book resumes at may have been unpacked by this pass.
    if (m_resumePending && !m_unloaded)
        resumeWhenUnpacked();
}

} // namespace tv
