#include "tools/server/download_site.h"

#include "tools/server/request_path.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace tv::server {

Answer DownloadSite::answer(const Incoming &request) const
{
    const QString &path = request.normalised;
    if (!path.startsWith(QLatin1String("download/")) && !path.startsWith(QLatin1String("images/")))
        return Answer::notFound();
    if (escapesFolder(path))
        return Answer::forbidden("path leaves the data folder");
    const auto file = fileInside(m_dataDir, path);
    return file ? Answer::ofFile(*file, contentType(*file)) : Answer::notFound();
}

QByteArray DownloadSite::contentType(const QString &fileName)
{
    static constexpr std::array<std::pair<const char *, const char *>, 8> kTypes{{
        {"jpg", "image/jpeg"},
        {"gif", "image/gif"},
        {"png", "image/png"},
        {"mp3", "audio/mpeg"},
        {"swf", "application/x-shockwave-flash"},
        {"html", "text/html; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"sig", "application/octet-stream"},
    }};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const auto &[ext, type] : kTypes) {
        if (suffix == QLatin1String(ext))
            return type;
    }
    return "application/octet-stream";
}

} // namespace tv::server
