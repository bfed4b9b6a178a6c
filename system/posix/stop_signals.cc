#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "system/stop_signals.h"

namespace ptconv {
namespace {

// A signal handler can reach nothing but state of the whole process, and may
// only touch what is safe there: a lock-free flag, a write to a pipe and
// pthread_kill.
volatile std::sig_atomic_t received = 0;
int wake_pipe[2] = {-1, -1};
pthread_t catching_thread;

void Record(int signal) {
  // The thread that waits in a read, a write or an open is the one that
  // caught the signals: the signal goes on to it, so that its call ends.
  if (!pthread_equal(pthread_self(), catching_thread)) {
    pthread_kill(catching_thread, signal);
    return;
  }
  if (received == 0) received = signal;
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Every signal whose default action ends the program and that comes from
// outside it; the faults of the program itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT) are left to end it.
constexpr int kStopSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT};

void Catch(int signal, const struct sigaction& action) {
  // A signal the program was started with ignored (nohup, a background job)
  // stays ignored.
  struct sigaction before {};
  if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  catching_thread = pthread_self();
  struct sigaction action {};
  action.sa_handler = Record;
  sigfillset(&action.sa_mask);
  // No SA_RESTART: a read, write or open that waits ends with EINTR.
  action.sa_flags = 0;
  for (const int signal : kStopSignals) Catch(signal, action);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Catch(signal, action);
  // Past a file size limit a write fails, and the run cleans up, instead of
  // the program ending with the cut-off file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
}

int StopSignalReceived() { return received; }

int StopExitStatus() { return 128 + received; }

int StopSignalDescriptor() { return wake_pipe[0]; }

}  // namespace ptconv
