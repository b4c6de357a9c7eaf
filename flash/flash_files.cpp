/*
 * Serves registered Flash files to the web engine. Each request's name is looked up, then answered
 * from a file opened for that request or from bytes held in memory, with a MIME type chosen by the
 * name's ending.
 */
#include "flash/flash_files.h"

#include "flash/flash_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>

namespace tv::flash {

namespace {

QByteArray mimeType(const QString &name)
{
    if (name.endsWith(QLatin1String(".html")))
        return "text/html";
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript";
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".swf")))
        return "application/x-shockwave-flash";
    // Unknown endings are served as a generic byte stream.
    return "application/octet-stream";
}

} // namespace

void FlashFiles::addBytes(const QString &name, const QByteArray &bytes)
{
    // Adding a name again replaces its entry, whether it came from bytes or a file.
    m_entries.insert(name, Entry{bytes, {}});
}

void FlashFiles::addFile(const QString &name, const QString &path)
{
    m_entries.insert(name, Entry{{}, path});
}

void FlashFiles::remove(const QString &name)
{
    m_entries.remove(name);
}

void FlashFiles::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QString name = flashName(job->requestUrl());
    const auto entry = m_entries.constFind(name);
    // An unknown or empty name fails before the method is checked, so such a request reports not
    // found, never denied.
    if (name.isEmpty() || entry == m_entries.cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The device belongs to the job: it goes when the request is done or cancelled.
    if (!entry->path.isEmpty()) {
        auto *file = new QFile(entry->path, job);
        // A file that cannot be opened at request time reports not found, as if the name were not
        // registered.
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(mimeType(name), file);
        return;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(entry->bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType(name), buffer);
}

} // namespace tv::flash
