// A termination request (SIGTERM, SIGINT: a logout, a service stop, Ctrl+C)
// that arrives once the program's window loop has ended, while the ordered
// shutdown waits for its threads. The UI loop closes the windows on such a
// signal itself; afterwards no loop would run a handler, so this one only
// notes the request, for the shutdown to look at, and the process ends by its
// own shutdown (with its exit code) rather than by the signal.
#pragma once

namespace platform {

// Installs the noting handler for SIGTERM and SIGINT. Ordinary code; any
// thread, any number of times.
void CatchTerminationSignals();
// True once such a signal has arrived since CatchTerminationSignals. Any
// thread; async-signal-safe.
bool TerminationSignalled();

}  // namespace platform
