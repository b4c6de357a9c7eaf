#pragma once

#include "tools/server/exchange.h"

#include <QString>

// The reference download server: the files under <data>/download/ and <data>/images/, served
// as stored (signatures "NAME.sig" beside them included), and nothing else.
namespace tv::server {

class DownloadSite
{
public:
    explicit DownloadSite(const QString &dataDir) : m_dataDir(dataDir) {}

    Answer answer(const Incoming &request) const;

    static QByteArray contentType(const QString &fileName);

private:
    const QString m_dataDir;
};

} // namespace tv::server
