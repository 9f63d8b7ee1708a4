#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP as a request to stop: a command-line run then ends the way
// the window's Cancel ends it (the open package closed after its last whole line, a spreadsheet
// application it started ended with it) instead of dying mid-line and leaving that application
// running in a process group of its own.

#include <stop_token>

namespace pw::platform {

// Call before any other thread is started: the signals are blocked in the calling thread and in
// every thread it starts after, and one thread of its own waits for them. The first of them
// requests a stop through the returned token; a second one ends the process as the signal
// normally would. Later calls return the same token.
std::stop_token StopOnInterrupt();

// The signal that requested the stop; 0 while none has.
int InterruptSignal();

}  // namespace pw::platform
