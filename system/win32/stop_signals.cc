#include <windows.h>

#include <atomic>

#include "system/stop_signals.h"

namespace ptconv {
namespace {

// The console calls its handlers on a thread of its own, and a handler can
// reach nothing but state of the whole process.
std::atomic<int> received{0};

BOOL WINAPI Record(DWORD event) {
  int expected = 0;
  received.compare_exchange_strong(expected, static_cast<int>(event) + 1);
  // A closing console ends the process as soon as this returns: waiting here
  // lets the conversion clean up first, and the program's own end ends it.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopSignals() { SetConsoleCtrlHandler(Record, TRUE); }

int StopSignalReceived() { return received.load(); }

int StopExitStatus() { return 1; }

int StopSignalDescriptor() { return -1; }

}  // namespace ptconv
