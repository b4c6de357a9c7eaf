/*
 * Thin wrappers: one sends a command over the launcher link with its fixed application, topic and
 * time-out, and the other waits.
 */
#include "player/session/link_client.h"

#include "platform/link.h"
#include "platform/wait.h"

namespace tv {

void sendLinkCommand(const QString &command)
{
    link::execute(link::kLauncherApplication, link::kLauncherTopic, command, link::kTimeoutMs);
}

void waitTicks(int milliseconds)
{
    wait::waitMs(milliseconds);
}

} // namespace tv
