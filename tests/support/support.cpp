#include "tests/support/support.h"

#include <QDir>

namespace tv::test {

namespace {
QString fromEnv(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}
} // namespace

QString binDir()
{
    return fromEnv("TOVIREAD_BIN", QStringLiteral(TOVIREAD_BUILD_DIR "/bin"));
}

QString sourceDir()
{
    return fromEnv("TOVIREAD_SOURCE", QStringLiteral(TOVIREAD_SOURCE_DIR));
}

QString fixturesDir()
{
    return fromEnv("TOVIREAD_FIXTURES", QDir::cleanPath(sourceDir() + "/../shared/fixtures"));
}

QString artifactsDir()
{
    const QString dir = fromEnv("TOVIREAD_ARTIFACTS", QStringLiteral(TOVIREAD_BUILD_DIR "/artifacts"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace tv::test
