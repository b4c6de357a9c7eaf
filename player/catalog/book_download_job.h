#pragma once

#include <QList>
#include <QStringList>

namespace tv {

class ArchiveExtractor;
class bkDLControl;
class MediaPlayer;

// The download job of a book opening: fetches the first page archives of a book that are not
// in the store yet, unpacks the first two at once and leaves the rest to the launcher's
// background fetching. The catalog window owns one and uses it for every opening.
class BookDownloadJob
{
public:
    // The prompt played before the first download of an opening.
    static constexpr auto kPromptSound = "download.mp3";

    explicit BookDownloadJob(ArchiveExtractor &extractor) : m_extractor(extractor) {}

    // The job runs only while this is set: the opening sets it before starting a job,
    // stop_download clears it, and each download sets it again.
    bool is_stop_download = false;

    // Clears is_stop_download; a running job ends before its next entry.
    void stop_download();

    // Walks the entries of ary (a content list split at ";"; the last element is never read)
    // up to the third: fetches each missing archive into the store's res folder with
    // bkdownload (shown while fetching) and, with isExtrat 1, unpacks entries 0 and 1. The
    // first missing archive of an opening plays the prompt through wmp when g_isRead is 0 and
    // sets g_isRead to 1. Pending events run during each download and after each entry.
    // False when the walk was stopped or met a name that could leave its folder.
    // The entries named in first (indexes into ary; those outside it are passed over) are
    // fetched and, with isExtrat 1, unpacked before the walk: the spreads a book resumes at.
    bool download(bkDLControl *bkdownload, const QStringList &ary, qint16 isExtrat,
                  qint16 &g_isRead, MediaPlayer *wmp, const QList<qsizetype> &first = {});

private:
    // Fetches the archive name when it is missing (the prompt first, once per opening); false
    // when the job is stopped or name could leave its folder.
    bool fetch(bkDLControl *bkdownload, const QString &name, qint16 isExtrat, qint16 &g_isRead,
               MediaPlayer *wmp);

    ArchiveExtractor &m_extractor;
};

} // namespace tv
