/*
 * Loads the configuration: findConfigFile picks the INI path, and load reads each key through
 * readKey with environment first, then file, then default. A function-local static holds the
 * shared instance that current returns and setLauncherDir replaces.
 */
#include "platform/settings.h"

#include "platform/number.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace tv {

namespace {

constexpr auto kFileName = "toviread.ini";

QString findConfigFile(const QString &launcherDir)
{
    // A set config path is returned even if no such file exists; load then reads no file, and
    // every key comes from the environment or its default.
    const QString explicitPath = qEnvironmentVariable("TOVIREAD_CONFIG");
    if (!explicitPath.isEmpty())
        return explicitPath;
    if (!launcherDir.isEmpty()) {
        const QString beside = QDir(launcherDir).filePath(kFileName);
        if (QFileInfo::exists(beside))
            return beside;
    }
    const QString user = QDir::homePath() + "/.config/toviread/" + kFileName;
    if (QFileInfo::exists(user))
        return user;
    return {};
}

// One key: the environment wins over the file, the file over the default.
QString readKey(const std::optional<QSettings> &ini, const char *key, const char *env,
                const QString &fallback)
{
    // A variable that is set but empty still wins, giving an empty value.
    if (qEnvironmentVariableIsSet(env))
        return qEnvironmentVariable(env);
    if (ini && ini->contains(key))
        return ini->value(key).toString();
    return fallback;
}

// A count of bytes: decimal digits only, above 0; anything else gives the default.
qint64 byteCount(const QString &text, qint64 fallback)
{
    // Texts such as "0", "+5" or " 5" fail the strict check and give the fallback, as do
    // non-Latin-1 characters, which toLatin1 turns into '?'.
    return number::strictPositive64(text.toLatin1()).value_or(fallback);
}

QString withFinalSlash(QString address)
{
    // An empty address stays empty, so an unset server does not become "/".
    if (!address.isEmpty() && !address.endsWith('/'))
        address += '/';
    return address;
}

Settings &programInstance()
{
    // Built on the first call, with an empty launcher folder; the language initializes a
    // function-local static only once.
    static Settings instance = Settings::load();
    return instance;
}

} // namespace

// Fixed text used when neither the environment nor the file sets the key; builtInKeyText returns
// the same text.
QString Settings::builtInArchivePassword()
{
    return QStringLiteral("marblecanyons640517");
}

QString Settings::builtInKeyText()
{
    return QStringLiteral("marblecanyons640517");
}

Settings Settings::load(const QString &launcherDir)
{
    Settings s;
    s.m_configFile = findConfigFile(launcherDir);
    std::optional<QSettings> ini;
    if (!s.m_configFile.isEmpty() && QFileInfo::exists(s.m_configFile))
        ini.emplace(s.m_configFile, QSettings::IniFormat);

    s.m_clientServer = withFinalSlash(readKey(ini, "ClientServer", "TOVIREAD_CLIENT_SERVER", {}));
    s.m_downloadServer =
        withFinalSlash(readKey(ini, "DownloadServer", "TOVIREAD_DOWNLOAD_SERVER", {}));
    s.m_drive = readKey(ini, "Drive", "TOVIREAD_DRIVE",
                        QDir::homePath() + "/.local/share/toviread/d");
    s.m_archivePassword =
        readKey(ini, "ArchivePassword", "TOVIREAD_ARCHIVE_PASSWORD", builtInArchivePassword());
    s.m_keyText = readKey(ini, "KeyText", "TOVIREAD_KEY_TEXT", builtInKeyText());
    s.m_updateKey = readKey(ini, "UpdateKey", "TOVIREAD_UPDATE_KEY", {}).trimmed();
    s.m_caFile = readKey(ini, "CaFile", "TOVIREAD_CA_FILE", {}).trimmed();
    s.m_maxDownloadBytes =
        byteCount(readKey(ini, "MaxDownloadBytes", "TOVIREAD_MAX_DOWNLOAD_BYTES", {}),
                  kDefaultMaxDownloadBytes);
    // Only "1" after trimming turns child mode on; "true" or "yes" leave it off.
    s.m_childMode =
        readKey(ini, "ChildMode", "TOVIREAD_CHILD_MODE", {}).trimmed() == QLatin1String("1");
    s.m_parentPin = readKey(ini, "ParentPin", "TOVIREAD_PARENT_PIN", {}).trimmed();
    return s;
}

const Settings &Settings::current()
{
    return programInstance();
}

void Settings::setLauncherDir(const QString &launcherDir)
{
    // Assigns over the shared instance in place, so references from current stay valid but show
    // the new values.
    programInstance() = load(launcherDir);
}

} // namespace tv
