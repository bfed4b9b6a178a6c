// Requests from outside to end the program, turned into something a long
// conversion can look at: on POSIX every signal whose default ends the
// program and that does not come from a fault of its own (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, the real-time signals, ...);
// Ctrl+C, Ctrl+Break and the console closing on Windows.
#pragma once

namespace ptconv {

// From now on, each request only records that it came (the first one
// counts), wakes StopSignalDescriptor and ends a read, write or open of the
// files of system/files.h that waits for another program (a pipe, a FIFO,
// a terminal, a console), which then fails. The program decides when to
// end. Call it on the thread that reads and writes the files. POSIX: a
// signal ignored when the program started stays ignored; SIGXFSZ is
// ignored, so that a write beyond the file size limit fails instead.
void CatchStopSignals();

// The first request that came (on POSIX its signal number), or 0 while none
// has.
int StopSignalReceived();

// The exit status of a program that a request stopped: 128 + the signal's
// number on POSIX; on Windows 130 for Ctrl+C, 149 for Ctrl+Break (the C
// runtime's SIGBREAK is 21) and 129 for the console closing, the user
// logging off or the system shutting down (as SIGHUP).
int StopExitStatus();

// A descriptor that becomes readable once a request has come, for a message
// loop to watch; -1 where there is none (Windows, or before CatchStopSignals).
int StopSignalDescriptor();

}  // namespace ptconv
