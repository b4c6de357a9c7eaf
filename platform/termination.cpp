#include "platform/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tv::termination {

namespace {

// The write end of the pipe the signal handler wakes the event loop through: a signal
// handler may do little more than write(2).
int wakeFd = -1;

void signalled(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &byte, 1);
}

} // namespace

void onRequest(std::function<void()> handler)
{
    int fds[2];
    if (wakeFd >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeFd = fds[1];
    // Owned by the application, which outlives every event loop that could deliver it.
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, handler = std::move(handler)] {
                         notifier->setEnabled(false); // once
                         handler();
                     });
    struct sigaction action = {};
    action.sa_handler = signalled;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace tv::termination
