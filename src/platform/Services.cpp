/*
 * Stops a systemd service by running systemctl up to three times under one shared deadline.
 * StopService computes the deadline from GetTickCount64, RunSystemctl starts each run with its
 * streams on /dev/null, and WaitForChild waits for that child until it ends or the deadline
 * passes. Because all runs share one deadline, a slow status query leaves less time for the stop.
 */
#include "platform/Services.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/System.h"

extern char** environ;

namespace platform {
namespace {

// Both are negative, so neither can be mistaken for a real result, which WaitForChild gives as 0
// to 255 or 128 + a signal.
constexpr int kSpawnFailed = -1;
constexpr int kTimedOut = -2;

// Waits for the child to end until deadline (a GetTickCount64 value); its
// exit code, 128 + signal, or kTimedOut (the child is then killed and
// collected).
int WaitForChild(pid_t pid, uint64_t deadline) {
#ifdef SYS_pidfd_open
  // A pidfd becomes readable when the child ends, so poll can wake at once; -1 (not offered, or
  // failed) falls back to fixed sleeps.
  const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  const int pidFd = -1;
#endif
  int status = 0;
  for (;;) {
    // WNOHANG checks and collects without blocking; the deadline is only looked at between these
    // checks.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // Any waitpid error other than an interrupt (ECHILD, for one) gives up with status -1,
    // reported as kSpawnFailed.
    if (done < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    const uint64_t now = GetTickCount64();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      // The killed child is collected with a blocking wait so that it is not left a zombie; an
      // interrupt only retries.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (pidFd >= 0) close(pidFd);
      return kTimedOut;
    }
    // Each wait lasts at most 100 ms: with 350 ms left the waits are 100, 100, 100 and 50, and
    // then the deadline check kills the child, unless it ended earlier.
    const int waitMs = static_cast<int>(std::min<uint64_t>(deadline - now, 100));
    if (pidFd >= 0) {
      pollfd entry{pidFd, POLLIN, 0};
      poll(&entry, 1, waitMs);
    } else {
      // No pidfd on this kernel: look again in short steps until the deadline.
      const timespec step{0, 10 * 1000 * 1000};
      nanosleep(&step, nullptr);
    }
  }
  if (pidFd >= 0) close(pidFd);
  if (status < 0) return kSpawnFailed;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  // Any other status counts as a failure.
  return kSpawnFailed;
}

// Runs "systemctl <arguments>" with its streams on /dev/null; its exit code,
// kSpawnFailed or kTimedOut.
int RunSystemctl(const std::vector<std::string>& arguments, uint64_t deadline) {
  std::vector<std::string> words = {"systemctl"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must stay alive until posix_spawnp has
  // returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A nonzero error means no child was started, so there is nothing to wait for or collect.
  if (error != 0) return kSpawnFailed;
  return WaitForChild(pid, deadline);
}

}  // namespace

int StopService(const std::wstring& name, uint32_t limitMs) {
  const uint64_t deadline = GetTickCount64() + limitMs;
  const std::string unit = ToUtf8(name);
  // Any failure of show-environment, whether no program or a timeout, is reported as the manager
  // being unavailable.
  if (RunSystemctl({"show-environment"}, deadline) != 0) {
    LOG(INFO) << " service manager unavailable for " << unit;
    return kServiceManagerUnavailable;
  }
  const int status = RunSystemctl({"status", unit}, deadline);
  // Exit 4 means an unknown unit and 1 to 3 a unit that is not running, so nothing needs stopping.
  // kTimedOut and kSpawnFailed are negative and fall to the unreadable case.
  if (status == 4) return kServiceMissing;
  if (status >= 1 && status <= 3) return kServiceStopDone;
  if (status != 0) {
    LOG(INFO) << " service status unreadable: " << unit << " " << status;
    return kServiceStatusUnreadable;
  }
  const int stop = RunSystemctl({"stop", unit}, deadline);
  if (stop == 0) return kServiceStopDone;
  LOG(INFO) << " service stop failed: " << unit
            << (stop == kTimedOut ? " (not stopped within the limit)" : "") << " " << stop;
  return kServiceStopFailed;
}

}  // namespace platform
