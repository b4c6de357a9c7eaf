#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

// The data folder `toviread-pack demo` fills.
namespace tv::pack {

class DemoFolder
{
public:
    explicit DemoFolder(const QString &root) : m_root(root) {}

    QString root() const { return m_root; }
    QString path(const QString &relative) const;
    Result<void> mkdir(const QString &relative) const;
    // Writes the whole file at once (a temporary beside it, then renamed), creating folders.
    Result<void> write(const QString &relative, const QByteArray &content) const;

private:
    QString m_root;
};

} // namespace tv::pack
