// The deferred resource list, driven in this process through the link's execute event.
#include "tests/launcher/launcher_fixture.h"

#include "launcher/frmupdate.h"
#include "platform/settings.h"
#include "platform/wait.h"

#include <QDir>

namespace tv::test {

namespace {

// Puts the launcher's environment into this process for the life of the object.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(const QProcessEnvironment &env)
    {
        for (const char *name : {"TOVIREAD_DRIVE", "TOVIREAD_CLIENT_SERVER",
                                 "TOVIREAD_DOWNLOAD_SERVER", "TOVIREAD_UPDATE_KEY",
                                 "TOVIREAD_CONFIG", "XDG_RUNTIME_DIR"}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, env.value(name).toLocal8Bit());
        }
        Settings::setLauncherDir({});
    }
    ~ScopedEnvironment()
    {
        for (const Saved &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
        Settings::setLauncherDir({});
    }

private:
    struct Saved
    {
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

using LauncherDeferredList = LauncherFixture;

TEST_F(LauncherDeferredList, TwoListsWithin200msGiveOneRunWithTheSecond)
{
    for (const char *name : {"a01.tovi", "a02.tovi"})
        ASSERT_TRUE(data().write(QString("download/res/") + name, "archive"));
    const ScopedEnvironment env(environment());
    launcher::frmupdate form;
    form.checkPath();

    form.linkExecute("downloadRes@@a01.tovi||1;@");
    form.linkExecute("downloadRes@@a02.tovi||1;@");
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/download/res/a02.tovi").isEmpty(); },
                          20000));
    wait::waitMs(1000); // room for a second run that must not come
    EXPECT_TRUE(requestsTo("/download/res/a01.tovi").isEmpty());
    EXPECT_EQ(QDir(storeRoot() + "/res").entryList(QDir::Files), QStringList{"a02.tovi"});
}

} // namespace

} // namespace tv::test
