#pragma once

#include <QString>
#include <QtGlobal>

namespace tv {

// The installation's configuration: one INI file shared by both programs, every key
// overridable from the environment. Looked up in this order: $TOVIREAD_CONFIG, the
// launcher's folder, ~/.config/toviread/toviread.ini.
class Settings
{
public:
    // Reads the configuration. launcherDir is the launcher's folder when known (the
    // player learns it from its command line); empty means "not known".
    static Settings load(const QString &launcherDir = {});

    // The program-wide instance; loaded on first use. The player calls
    // setLauncherDir() once it has parsed its command line, which reloads it.
    static const Settings &current();
    static void setLauncherDir(const QString &launcherDir);

    QString clientServer() const { return m_clientServer; }    // ends with "/" or is empty
    QString downloadServer() const { return m_downloadServer; } // ends with "/" or is empty
    QString drive() const { return m_drive; }                   // stands for drive D:
    QString archivePassword() const { return m_archivePassword; }
    QString keyText() const { return m_keyText; }
    QString updateKey() const { return m_updateKey; }          // hex Ed25519 public key or empty
    QString configFile() const { return m_configFile; }        // the INI file read, or empty
    // A PEM file of certificate authorities trusted besides the system's; empty: none.
    QString caFile() const { return m_caFile; }
    // The longest body a download of unannounced length may have, in bytes.
    qint64 maxDownloadBytes() const { return m_maxDownloadBytes; }
    // Child mode: the player's windows fill the screen and only a parent leaves them. On for
    // the value 1 only.
    bool childMode() const { return m_childMode; }
    // The parent PIN's salted record (as toviread-pack parent-pin prints it), or empty.
    QString parentPin() const { return m_parentPin; }

    static constexpr qint64 kDefaultMaxDownloadBytes = qint64(1) << 30;

    static QString builtInArchivePassword();
    static QString builtInKeyText();

private:
    QString m_clientServer;
    QString m_downloadServer;
    QString m_drive;
    QString m_archivePassword;
    QString m_keyText;
    QString m_updateKey;
    QString m_configFile;
    QString m_caFile;
    qint64 m_maxDownloadBytes = kDefaultMaxDownloadBytes;
    bool m_childMode = false;
    QString m_parentPin;
};

} // namespace tv
