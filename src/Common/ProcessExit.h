// The way out of the process when a thread that did not end in time still
// uses objects that the ordinary clean-up would destroy: the log is flushed
// and the process ends at once with exit code 0 (every path of the program
// ends with 0), running no destructor and no exit handler, so nothing is
// freed under the thread that is still running. Any thread.
#pragma once

[[noreturn]] void LeaveProcessNow(const char* why);
