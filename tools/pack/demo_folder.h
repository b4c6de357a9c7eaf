#pragma once

#include <QByteArray>
#include <QString>

// The data folder `toviread-pack demo` fills. Errors come back as one line of text ("" on
// success), for the command to print.
namespace tv::pack {

class DemoFolder
{
public:
    explicit DemoFolder(const QString &root) : m_root(root) {}

    QString root() const { return m_root; }
    QString path(const QString &relative) const;
    QString mkdir(const QString &relative) const;
    // Writes the whole file at once (a temporary beside it, then renamed), creating folders.
    QString write(const QString &relative, const QByteArray &content) const;

private:
    QString m_root;
};

} // namespace tv::pack
