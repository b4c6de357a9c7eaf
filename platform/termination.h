#pragma once

#include <functional>

// Ending from outside: a program asked to end (SIGTERM, or SIGINT from a terminal) gets to
// run its own end on its event loop, so its lock and link files go with it.
namespace tv::termination {

// From now on, SIGTERM and SIGINT call handler once on the calling thread's event loop, and
// nothing else. Call once, after the application object exists.
void onRequest(std::function<void()> handler);

} // namespace tv::termination
