/*
 * Leaves the number of a close signal in an atomic that the rest of the program polls through
 * signal_received(); a detached thread waits for the signals.
 */
#include "main/program_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <pthread.h>

#include "main/cli/command_line.h"

namespace {

std::atomic<int> g_signal{0};

sigset_t close_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

}  // namespace

void start_signal_thread() {
  const sigset_t set = close_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      // exchange gives back the earlier number: 0 for the first signal, nonzero for the next.
      if (g_signal.exchange(sig) != 0) {
        std::fprintf(stderr, "Signal %d during the close: exiting at once\n", sig);
        // _Exit flushes no stdio buffers, so it is done here.
        std::fflush(nullptr);
        std::_Exit(EXIT_SIGNAL_BASE + sig);
      }
      std::fprintf(stderr, "Signal %d: closing the ROM\n", sig);
    }
  }).detach();
}

int signal_received() { return g_signal.load(); }
