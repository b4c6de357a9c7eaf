#pragma once

#include <QString>

namespace tv {

// The local store: the folders the original kept on drive D:, here under the configured
// drive root. "d:\toviread\res" is <drive>/toviread/res and so on; the scratch folder
// "d:\temp_tovi" is <drive>/temp_tovi.
class Store
{
public:
    explicit Store(QString driveRoot);
    // The store under the configured drive (Settings::current().drive()).
    static Store current();

    QString drive() const { return m_drive; }
    QString root() const;    // d:\toviread: player, extractor, volume file
    QString res() const;     // d:\toviread\res: page archives and animation files
    QString sound() const;   // d:\toviread\sound
    QString pic() const;     // d:\toviread\pic
    QString temp() const;    // d:\toviread\temp: unpacked page archives
    QString scratch() const; // d:\temp_tovi: decoded copies

    // A path written the original's way ("d:\toviread\res\a.tovi", drive letter in any
    // case) as a local path. A path without the "d:" drive is only given "/" separators.
    QString localPath(const QString &windowsPath) const;

    // Creates each of root, res, sound, pic and temp that is missing, temp private (0700,
    // an existing one narrowed); true when all exist.
    bool createFolders() const;
    // Creates the scratch folder when missing, private (0700, an existing one narrowed), and
    // marks it hidden by listing its name in <drive>/.hidden, the file managers' convention.
    // True when it exists afterwards and is private.
    bool createScratch() const;
    // True when the scratch folder's name is listed in <drive>/.hidden.
    bool scratchHidden() const;

    // The version of the program file name (as "toviread.dll") that was installed in root,
    // as recorded in <root>/<name>.version: one line, the number in decimal and a line feed.
    // A missing, unreadable or damaged record counts as version 0.
    int programVersion(const QString &name) const;
    // Records version (1 or more) for the program file name, replacing the record in one
    // step; true when it was written.
    bool recordProgramVersion(const QString &name, int version) const;

private:
    QString programVersionPath(const QString &name) const;

    QString m_drive;
};

} // namespace tv
