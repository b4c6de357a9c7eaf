#pragma once

#include "player/content/extractor_password.h"

#include <QString>

class QProcess;
class QTimer;

namespace tv {

// The wrapper around the extractor program, the store's "pass.dll": unpacks a book's page
// archives from the store's res folder into one folder each under its temp folder. The folder's
// existence is the only record that an archive was unpacked; the extractor creates it only once
// the whole archive was read without fault, so a failed extraction is retried by a later call.
// The catalog window owns the one instance of the player.
class ArchiveExtractor
{
public:
    // Longest wait for one extraction; an extractor still running then is ended and the call
    // counts as failed.
    static constexpr int kExtractionTimeoutMs = 120000;

    explicit ArchiveExtractor(int timeoutMs = kExtractionTimeoutMs) : m_timeoutMs(timeoutMs) {}

    // The extraction stop flag: while set, nothing is unpacked and a pass ends.
    bool isStop = false;

    // Unpacks the archive resName (a file name from a content list, extension included) into
    // the temp folder named after resName up to its first ".", if the archive has been
    // downloaded and was not unpacked yet. Blocks, running no events, until the extractor has
    // ended, then 50 ms more. False only when the extractor could not be started or did not end
    // in time; a name that could leave its folder is passed over.
    bool unRAR(const QString &resName);

    // One background pass over a content list text: unpacks the archives of entries 1 to the
    // last (entry 0 is the download job's), running pending events after each, and restarts
    // timerObj after a complete pass. Ends without restarting it when isStop is set or the
    // extractor fails.
    void unRARList(const QString &list, QTimer *timerObj);

    // The extractor program: "pass.dll" in the store's root folder.
    static QString program();

    // Where the extractor finds the archive password when its switch is a bare "-hp".
    static constexpr const char *kPasswordVariable = kExtractorPasswordVariable;

    // Starts program as the extractor of archive into folder: "e -O+ -hp <archive> <folder>/"
    // with the ArchivePassword setting in kPasswordVariable of the child alone.
    static void start(QProcess &process, const QString &program, const QString &archive,
                      const QString &folder);

private:
    int m_timeoutMs;
};

} // namespace tv
