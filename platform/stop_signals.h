// Requests from outside to end the program, such as Ctrl-C, a kill or a
// closed terminal, turned into something a long conversion can look at.
#pragma once

#include <initializer_list>

namespace ptconv {

// From now on, each signal of `which` only records that it came (the first one
// counts) and wakes StopSignalDescriptor; the program decides when to end.
void CatchStopSignals(std::initializer_list<int> which);

// The first of the caught signals that came, or 0 while none has.
int StopSignalReceived();

// A descriptor that becomes readable once a caught signal has come, for a
// message loop to watch; -1 before CatchStopSignals.
int StopSignalDescriptor();

}  // namespace ptconv
