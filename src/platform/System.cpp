/*
 * Answers small system queries from POSIX calls: a monotonic millisecond clock, whether the
 * machine is 64-bit, and the install folder chosen by effective user id. It also gives fixed
 * answers for apartment initialisation and the firewall manager. Environment variables let tests
 * force the user id and the 64-bit answer.
 */
#include "platform/System.h"

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/Environment.h"

namespace platform {
namespace {

// Any machine name containing "64" counts, plus the two exact names; e.g. "x86_64" and "s390x" are
// 64-bit, "i686" is not.
bool IsMachine64Bit(const char* machine) {
  // x86_64, aarch64, arm64, ppc64(le), mips64, riscv64, sparc64, loongarch64, s390x, alpha, ia64
  return std::strstr(machine, "64") != nullptr || std::strcmp(machine, "s390x") == 0 ||
         std::strcmp(machine, "alpha") == 0;
}

bool RunsAsRoot() {
  const std::string forced = environment::GetEnv("VORNIK_FORCE_EUID");
  if (!forced.empty()) {
    char* end = nullptr;
    // A forced value decides only when strtoul consumes it to its end; "0" means root, "1000" does
    // not, and "0abc" is ignored in favour of the real effective user id.
    const unsigned long uid = std::strtoul(forced.c_str(), &end, 10);
    if (end != nullptr && *end == '\0') return uid == 0;
  }
  return geteuid() == 0;
}

}  // namespace

std::wstring GetProgramFilesFolder() {
  if (RunsAsRoot()) return L"/opt";
  std::string home = environment::HomeFolder();
  while (!home.empty() && home.back() == '/') home.pop_back();
  return FromUtf8(home) + L"/.local/opt";
}

uint64_t GetTickCount64() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // E.g. 5 s and 250,000,000 ns give 5250 ms; the sub-millisecond remainder is dropped.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Only the low 32 bits are kept, so this wraps to 0 about every 49.7 days.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

bool IsWow64Process(bool* runsOn64BitSystem) {
  if (runsOn64BitSystem == nullptr) return false;
  const char* forced = std::getenv("VORNIK_FORCE_32BIT_OS");
  if (forced != nullptr && std::strcmp(forced, "unavailable") == 0) return false;
  if (forced != nullptr && std::strcmp(forced, "1") == 0) {
    *runsOn64BitSystem = false;
    return true;
  }
  utsname name{};
  if (uname(&name) != 0) return false;
  *runsOn64BitSystem = IsMachine64Bit(name.machine);
  return true;
}

bool CoInitializeApartment() { return true; }

void CoUninitialize() {}

uint32_t CreateFirewallManager() {
  static std::atomic<bool> logged{false};
  // exchange lets exactly one call, across all threads, write the log line.
  if (!logged.exchange(true))
    LOG(INFO) << " platform: there is no Windows Firewall here; the firewall manager class is not"
                 " registered";
  return kClassNotRegistered;
}

}  // namespace platform
