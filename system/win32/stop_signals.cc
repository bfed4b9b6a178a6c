#include <windows.h>

#include <atomic>
#include <mutex>

#include "system/stop_signals.h"

namespace ptconv {
namespace {

// The console calls its handlers on a thread of its own, and a handler can
// reach nothing but state of the whole process.
std::atomic<int> received{0};  // the console's event + 1
HANDLE catching_thread = nullptr;
// Whether the program has looked at the request since it came; set, and
// tested before each cancelling, under `cancelling`, so that no cancelling
// reaches the calls of the clean-up that follows.
std::mutex cancelling;
bool seen = false;

BOOL WINAPI Record(DWORD event) {
  int expected = 0;
  received.compare_exchange_strong(expected, static_cast<int>(event) + 1);
  // A read or write that waits for another program (a console, a pipe) is
  // cancelled, again and again until the program has seen the request: a
  // call that began just after it last looked is cancelled too.
  for (;;) {
    {
      const std::lock_guard lock(cancelling);
      if (seen) break;
      CancelSynchronousIo(catching_thread);
    }
    Sleep(10);
  }
  // A closing console ends the process as soon as this returns: waiting here
  // lets the conversion clean up first, and the program's own end ends it.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &catching_thread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(Record, TRUE);
}

int StopSignalReceived() {
  const int request = received.load();
  if (request != 0) {
    const std::lock_guard lock(cancelling);
    seen = true;
  }
  return request;
}

int StopExitStatus() {
  switch (received.load() - 1) {
    case CTRL_C_EVENT: return 128 + 2;       // SIGINT
    case CTRL_BREAK_EVENT: return 128 + 21;  // the C runtime's SIGBREAK
    default: return 128 + 1;                 // SIGHUP: the console closed, a logoff, a shutdown
  }
}

int StopSignalDescriptor() { return -1; }

}  // namespace ptconv
