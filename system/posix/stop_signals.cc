#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "system/stop_signals.h"

namespace ptconv {
namespace {

// A signal handler can reach nothing but state of the whole process, and may
// only touch what is safe there: a lock-free flag and a write to a pipe.
volatile std::sig_atomic_t received = 0;
int wake_pipe[2] = {-1, -1};

void Record(int signal) {
  if (received == 0) received = signal;
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

}  // namespace

void CatchStopSignals() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignalReceived() { return received; }

int StopExitStatus() { return 128 + received; }

int StopSignalDescriptor() { return wake_pipe[0]; }

}  // namespace ptconv
