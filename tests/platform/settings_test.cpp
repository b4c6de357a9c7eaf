/*
 * Checks how tv::Settings::load builds its values: built-in defaults first, then an ini file
 * chosen in this order: a path given in TOVIREAD_CONFIG, then toviread.ini in the launcher
 * directory passed to load, then the user's file under HOME. TOVIREAD_ variables override single
 * keys over both. The fixture points HOME at an empty temporary directory and unsets every
 * TOVIREAD_ variable, so nothing from the machine running the tests reaches a result. ScopedEnv
 * puts each touched variable back when the test ends. Numbers and flags are parsed strictly and
 * fall back to their defaults on anything else.
 */
#include "platform/settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv
{
public:
    // Records the variable's earlier state before the first change, so that the restore brings
    // back what the test started with.
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    // Runs when the fixture ends and sets each saved name back to its old bytes, or removes it if
    // it had not been set. Because remember keeps each name only once, the order of restoring does
    // not matter.
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_saved) {
            if (value.has_value())
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    // Only the first call for a name saves anything. After set("X","a") and then set("X","b"), the
    // destructor restores the value X had before "a", not "a" itself.
    void remember(const char *name)
    {
        for (const auto &entry : m_saved)
            if (qstrcmp(entry.first, name) == 0)
                return;
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional(qgetenv(name))
                                       : std::nullopt);
    }
    // Names are kept as raw pointers, so every name passed in must outlive the object; the tests
    // pass string literals only. An empty optional means the variable was unset.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Every variable Settings reads. SetUp unsets them all so that values from the machine running the
// tests cannot change a result.
constexpr const char *kAllVariables[] = {
    "TOVIREAD_CONFIG",           "TOVIREAD_CLIENT_SERVER", "TOVIREAD_DOWNLOAD_SERVER",
    "TOVIREAD_DRIVE",            "TOVIREAD_ARCHIVE_PASSWORD", "TOVIREAD_KEY_TEXT",
    "TOVIREAD_UPDATE_KEY",       "TOVIREAD_MAX_DOWNLOAD_BYTES", "TOVIREAD_CA_FILE",
    "TOVIREAD_CHILD_MODE",       "TOVIREAD_PARENT_PIN",
};

class SettingsTest : public ::testing::Test
{
protected:
    // HOME points at a fresh empty directory, so the user config file and the default drive are
    // looked up there.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        env.set("HOME", home.path().toUtf8());
        for (const char *name : kAllVariables)
            env.unset(name);
    }
    void writeIni(const QString &path, const QByteArray &content)
    {
        // The file is closed when f goes out of scope at the end of the helper, so the content is
        // on disk before load runs.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Declared before env, so env is destroyed first and HOME is restored while the temporary
    // directory still exists.
    QTemporaryDir home;
    ScopedEnv env;
};

TEST_F(SettingsTest, DefaultsWithoutAnyFile)
{
    const tv::Settings s = tv::Settings::load();
    EXPECT_TRUE(s.clientServer().isEmpty());
    EXPECT_TRUE(s.downloadServer().isEmpty());
    // With no file and no variable, the drive defaults to a path under HOME.
    EXPECT_EQ(s.drive(), home.path() + "/.local/share/toviread/d");
    // The archive password and the key text share the same built-in default.
    EXPECT_EQ(s.archivePassword(), "marblecanyons640517");
    EXPECT_EQ(s.keyText(), "marblecanyons640517");
    EXPECT_TRUE(s.updateKey().isEmpty());
    EXPECT_TRUE(s.configFile().isEmpty());
    EXPECT_TRUE(s.caFile().isEmpty());
    // 1073741824 is 2^30 bytes, the default byte limit.
    EXPECT_EQ(s.maxDownloadBytes(), Q_INT64_C(1073741824));
    EXPECT_FALSE(s.childMode());
    EXPECT_TRUE(s.parentPin().isEmpty());
}

TEST_F(SettingsTest, FileBesideLauncherIsReadAndEnvironmentWins)
{
    QTemporaryDir launcher;
    writeIni(launcher.filePath("toviread.ini"),
             "[General]\nClientServer=http://client.example/app\n"
             "DownloadServer=http://dl.example/\nDrive=/srv/d\nKeyText=abc\n"
             "CaFile=/etc/toviread/ca.pem\n");
    // Set after the file is written; it must beat the file's KeyText=abc.
    env.set("TOVIREAD_KEY_TEXT", "from-env");

    const tv::Settings s = tv::Settings::load(launcher.path());
    EXPECT_EQ(s.configFile(), launcher.filePath("toviread.ini"));
    EXPECT_EQ(s.clientServer(), "http://client.example/app/"); // a final "/" is added
    EXPECT_EQ(s.downloadServer(), "http://dl.example/");
    EXPECT_EQ(s.drive(), "/srv/d");
    EXPECT_EQ(s.caFile(), "/etc/toviread/ca.pem");
    EXPECT_EQ(s.keyText(), "from-env");
    // ArchivePassword is absent from the file, so the default stays.
    EXPECT_EQ(s.archivePassword(), "marblecanyons640517");
}

TEST_F(SettingsTest, LookupOrderExplicitThenLauncherThenUser)
{
    QTemporaryDir launcher;
    QTemporaryDir other;
    // This file has no [General] header, yet the key is still read, as the drive results below
    // show.
    writeIni(launcher.filePath("toviread.ini"), "Drive=/from/launcher\n");
    writeIni(other.filePath("x.ini"), "Drive=/from/explicit\n");
    QDir(home.path()).mkpath(".config/toviread");
    writeIni(home.path() + "/.config/toviread/toviread.ini", "Drive=/from/user\n");

    // Without a launcher directory, only the user file under HOME is found.
    EXPECT_EQ(tv::Settings::load().drive(), "/from/user");
    EXPECT_EQ(tv::Settings::load(launcher.path()).drive(), "/from/launcher");
    env.set("TOVIREAD_CONFIG", other.filePath("x.ini").toUtf8());
    // TOVIREAD_CONFIG names a file of any name, and it wins over the launcher directory.
    EXPECT_EQ(tv::Settings::load(launcher.path()).drive(), "/from/explicit");
}

TEST_F(SettingsTest, EveryKeyHasItsEnvironmentOverride)
{
    struct Case
    {
        const char *env;
        QString (tv::Settings::*read)() const;
    };
    const Case cases[] = {
        {"TOVIREAD_CLIENT_SERVER", &tv::Settings::clientServer},
        {"TOVIREAD_DOWNLOAD_SERVER", &tv::Settings::downloadServer},
        {"TOVIREAD_DRIVE", &tv::Settings::drive},
        {"TOVIREAD_ARCHIVE_PASSWORD", &tv::Settings::archivePassword},
        {"TOVIREAD_KEY_TEXT", &tv::Settings::keyText},
        {"TOVIREAD_UPDATE_KEY", &tv::Settings::updateKey},
        {"TOVIREAD_CA_FILE", &tv::Settings::caFile},
        {"TOVIREAD_PARENT_PIN", &tv::Settings::parentPin},
    };
    // Each variable stays set for the rest of the loop. That does no harm, because each getter
    // reads only its own variable. The value already ends in "/", so clientServer, which adds a
    // final "/" when one is missing, returns it unchanged too.
    for (const Case &c : cases) {
        env.set(c.env, "value/");
        // load() builds a temporary Settings, and .* calls the chosen getter on it.
        EXPECT_EQ((tv::Settings::load().*c.read)(), "value/") << c.env;
    }
}

TEST_F(SettingsTest, MaxDownloadBytesIsAStrictByteCountOrTheDefault)
{
    constexpr qint64 kDefault = Q_INT64_C(1073741824);
    // Only a plain positive decimal counts. "0" and "-1" are not positive. "1G", "1e9" and
    // "0x1000" are not plain digits. Spaces are not trimmed. "099" has a leading zero.
    // "99999999999999999999" is beyond the qint64 maximum of about 9.2e18. "8589934592" (2^33)
    // shows the count is not limited to 32 bits.
    const struct
    {
        QByteArray value;
        qint64 expected;
    } cases[] = {
        {"1", 1},
        {"65536", 65536},
        {"8589934592", Q_INT64_C(8589934592)},
        {"0", kDefault},
        {"-1", kDefault},
        {"1G", kDefault},
        {" 4096", kDefault},
        {"4096 ", kDefault},
        {"0x1000", kDefault},
        {"099", kDefault},
        {"1e9", kDefault},
        {"", kDefault},
        {"99999999999999999999", kDefault},
    };
    for (const auto &c : cases) {
        env.set("TOVIREAD_MAX_DOWNLOAD_BYTES", c.value);
        // The value is printed on failure so the cases can be told apart.
        EXPECT_EQ(tv::Settings::load().maxDownloadBytes(), c.expected) << c.value.constData();
    }

    // From the file, and the environment over the file.
    env.unset("TOVIREAD_MAX_DOWNLOAD_BYTES");
    QTemporaryDir launcher;
    writeIni(launcher.filePath("toviread.ini"), "MaxDownloadBytes=2048\n");
    EXPECT_EQ(tv::Settings::load(launcher.path()).maxDownloadBytes(), 2048);
    env.set("TOVIREAD_MAX_DOWNLOAD_BYTES", "4096");
    EXPECT_EQ(tv::Settings::load(launcher.path()).maxDownloadBytes(), 4096);
    QTemporaryDir other;
    // A bad value in the file falls back to the default, just as a bad variable does.
    writeIni(other.filePath("toviread.ini"), "MaxDownloadBytes=lots\n");
    env.unset("TOVIREAD_MAX_DOWNLOAD_BYTES");
    EXPECT_EQ(tv::Settings::load(other.path()).maxDownloadBytes(), kDefault);
}

TEST_F(SettingsTest, ChildModeIsOnForOneOnlyAndTheParentPinIsReadAsWritten)
{
    // Surrounding spaces are trimmed, and then only the exact text "1" turns child mode on. So " 1
    // " is on, while "01", "2", "true" and "yes" are off.
    const struct
    {
        QByteArray value;
        bool on;
    } cases[] = {
        {"1", true}, {" 1 ", true}, {"0", false}, {"", false},
        {"2", false}, {"yes", false}, {"true", false}, {"01", false},
    };
    for (const auto &c : cases) {
        env.set("TOVIREAD_CHILD_MODE", c.value);
        EXPECT_EQ(tv::Settings::load().childMode(), c.on) << c.value.constData();
    }

    // From the file, and the environment over the file. A record holds spaces; the file keeps
    // them.
    env.unset("TOVIREAD_CHILD_MODE");
    const QByteArray record = "pbkdf2-sha256 20000 00112233445566778899aabbccddeeff "
                              "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    QTemporaryDir launcher;
    writeIni(launcher.filePath("toviread.ini"), "ChildMode=1\nParentPin=" + record + "\n");
    const tv::Settings fromFile = tv::Settings::load(launcher.path());
    EXPECT_TRUE(fromFile.childMode());
    // The pin record comes back exactly as written, inner spaces included.
    EXPECT_EQ(fromFile.parentPin(), QString::fromLatin1(record));
    // Both variables override the file: "0" turns off what ChildMode=1 turned on.
    env.set("TOVIREAD_CHILD_MODE", "0");
    env.set("TOVIREAD_PARENT_PIN", "other");
    const tv::Settings overridden = tv::Settings::load(launcher.path());
    EXPECT_FALSE(overridden.childMode());
    EXPECT_EQ(overridden.parentPin(), "other");
}

} // namespace
