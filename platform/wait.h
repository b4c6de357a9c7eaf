#pragma once

// The waits of a single-threaded program: some let pending window events run (timers,
// clicks and link commands are then handled inside the wait), one blocks the thread.
namespace tv::wait {

// Runs the events that are pending now, once.
void doEvents();

// Waits ms milliseconds while running events. A local event loop ended by a timer, so the
// CPU sleeps while nothing happens.
void waitMs(int ms);

// Runs events until at least ms milliseconds have passed, ending within a fraction of a
// millisecond after that: whole milliseconds are waited for as waitMs does, and the last
// fraction, which a timer would round up to a whole millisecond, is slept.
void runEventsFor(int ms);

// Blocks the thread for ms milliseconds; no event runs meanwhile.
void sleepMs(int ms);

} // namespace tv::wait
