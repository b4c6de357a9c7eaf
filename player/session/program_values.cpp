#include "player/session/program_values.h"

#include "platform/instance.h"
#include "platform/process.h"

#include <QApplication>

namespace tv {

namespace {
ProgramValues *current = nullptr;
} // namespace

ProgramValues::ProgramValues()
{
    Q_ASSERT(!current);
    current = this;
}

ProgramValues::~ProgramValues()
{
    current = nullptr;
}

ProgramValues &programValues()
{
    Q_ASSERT(current);
    return *current;
}

void endLauncher()
{
    // Asked first, so the launcher removes its lock and link files; ended at once if it
    // has not gone within the grace time.
    constexpr int kLauncherGraceMs = 3000;
    const qint64 pid = InstanceLock::holderPid(kLauncherProgram);
    if (pid > 0)
        process::endWithin(pid, kLauncherGraceMs);
}

void endProgram()
{
    programValues().hooks.uninstall();
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

} // namespace tv
