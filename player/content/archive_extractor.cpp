#include "player/content/archive_extractor.h"

#include "platform/settings.h"
#include "platform/store.h"
#include "platform/wait.h"
#include "player/session/content_list.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace tv {

namespace {

// The pause after each extraction, as the extractor's files may still be settling.
constexpr int kAfterExtractionMs = 50;

} // namespace

QString ArchiveExtractor::program()
{
    return Store::current().root() + QStringLiteral("/pass.dll");
}

void ArchiveExtractor::start(QProcess &process, const QString &program, const QString &archive,
                             const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPasswordVariable),
                       Settings::current().archivePassword());
    process.setProcessEnvironment(environment);
    // An argument vector, never a command text: no name reaches a shell.
    process.start(program, {QStringLiteral("e"), QStringLiteral("-O+"), QStringLiteral("-hp"),
                            archive, folder + '/'});
}

bool ArchiveExtractor::unRAR(const QString &resName)
{
    // A name that could leave its folder, or whose folder would be the temp folder itself, is
    // passed over.
    const QString base = resourceBaseName(resName);
    if (isStop || !isSafeFileName(resName) || base.isEmpty())
        return true;
    const Store store = Store::current();
    const QString folder = store.temp() + '/' + base;
    if (QFileInfo::exists(folder))
        return true; // unpacked before
    const QString archive = store.res() + '/' + resName;
    if (!QFileInfo::exists(archive))
        return true; // not downloaded yet

    QProcess extractor;
    extractor.setStandardOutputFile(QProcess::nullDevice());
    extractor.setStandardErrorFile(QProcess::nullDevice());
    start(extractor, program(), archive, folder);
    if (!extractor.waitForStarted())
        return false;
    // Blocks the thread, as the extraction must be complete before anyone looks for its files.
    if (!extractor.waitForFinished(m_timeoutMs)) {
        extractor.kill();
        extractor.waitForFinished();
        return false;
    }
    wait::sleepMs(kAfterExtractionMs);
    return true;
}

void ArchiveExtractor::unRARList(const QString &list, QTimer *timerObj)
{
    if (list.isEmpty())
        return;
    // The timer may go with its window while events run below.
    const QPointer<QTimer> timer(timerObj);
    const QStringList elements = list.split(u';');
    const qsizetype last = elements.size() - 1;
    for (qsizetype i = 1; i < last; ++i) {
        if (isStop)
            return;
        if (!unRAR(entryFileName(elements.at(i))))
            return;
        wait::doEvents();
        if (i == last - 1 && timer)
            timer->start();
    }
}

} // namespace tv
