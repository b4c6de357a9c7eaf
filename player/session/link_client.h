#pragma once

#include <QString>

namespace tv {

// Sends one command to the running launcher over the launcher link and returns once the
// launcher has accepted it or the link time-out (5 seconds) has passed. Nothing is reported:
// a command nobody accepts is lost.
void sendLinkCommand(const QString &command);

// Returns after milliseconds have passed, letting window events run meanwhile.
void waitTicks(int milliseconds);

} // namespace tv
