#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

namespace tv::flash {

// The files one Flash view serves under its scheme (flash_scheme.h): exactly the names
// registered here, from memory or from a file; every other request fails with "not found".
class FlashFiles : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // name from memory (the bytes are shared, not copied).
    void addBytes(const QString &name, const QByteArray &bytes);
    // name from a file, opened when asked for.
    void addFile(const QString &name, const QString &path);
    void remove(const QString &name);
    bool serves(const QString &name) const { return m_entries.contains(name); }

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Entry
    {
        QByteArray bytes;
        QString path; // a file instead of bytes
    };
    QHash<QString, Entry> m_entries;
};

} // namespace tv::flash
