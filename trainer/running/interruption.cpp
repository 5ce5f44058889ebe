#include "trainer/running/interruption.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace trainer {
namespace {

// Set by the signal handler and read by the training threads: lock-free, so safe in both.
std::atomic<bool> g_interrupted{false};
static_assert(ATOMIC_BOOL_LOCK_FREE == 2, "the SIGINT flag must be lock-free");

using Handler = void (*)(int);
Handler g_previous = SIG_DFL;

extern "C" void ask_to_stop(int) {
  g_interrupted.store(true);
  // The next Ctrl-C is not to wait for the runs: it ends the program.
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace

InterruptionWatch::InterruptionWatch() {
  g_interrupted.store(false);
  g_previous = std::signal(SIGINT, ask_to_stop);
  // Ignored (a background job of a shell without job control): leave it ignored.
  if (g_previous == SIG_IGN) std::signal(SIGINT, SIG_IGN);
}

InterruptionWatch::~InterruptionWatch() {
  std::signal(SIGINT, g_previous == SIG_ERR ? SIG_DFL : g_previous);
}

bool interrupted() {
  return g_interrupted.load();
}

void end_as_interrupted() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  // Only where SIGINT does not end a process.
  std::_Exit(130);
}

}  // namespace trainer
