/*
 * Installs a handler for SIGTERM and SIGINT that only sets a flag, which TerminationSignalled
 * reads later from ordinary code.
 */
#include "platform/TerminationSignal.h"

#include <signal.h>

#include <cstring>

namespace platform {
namespace {

volatile sig_atomic_t g_signalled = 0;

void NoteTermination(int) { g_signalled = 1; }

}  // namespace

void CatchTerminationSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes interrupted system calls instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool TerminationSignalled() { return g_signalled != 0; }

}  // namespace platform
