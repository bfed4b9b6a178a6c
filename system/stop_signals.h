// Requests from outside to end the program, turned into something a long
// conversion can look at: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break and the console closing on Windows.
#pragma once

namespace ptconv {

// From now on, each request only records that it came (the first one
// counts) and wakes StopSignalDescriptor; the program decides when to end.
void CatchStopSignals();

// The first request that came (its signal number on POSIX), or 0 while none
// has.
int StopSignalReceived();

// The exit status of a program that a request stopped: 128 + the signal's
// number on POSIX, 1 on Windows.
int StopExitStatus();

// A descriptor that becomes readable once a request has come, for a message
// loop to watch; -1 where there is none (Windows, or before CatchStopSignals).
int StopSignalDescriptor();

}  // namespace ptconv
