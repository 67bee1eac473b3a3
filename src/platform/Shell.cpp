/*
 * Starts openers and programs detached, wrapped in setpriv when a root process acts for a desktop
 * user. DesktopUserId reads that user's id from the environment and PrimaryGroupOf looks up the
 * user's group. CommandAsDesktopUser builds the command line, and SpawnAsDesktopUser hands it to
 * SpawnDetached.
 */
#include "platform/Shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Encoding.h"
#include "platform/Environment.h"
#include "platform/Processes.h"

namespace platform {
namespace {

// The user a root process acts for, or -1.
long DesktopUserId() {
  // Only a root process switches users; any other process starts programs as itself.
  if (geteuid() != 0) return -1;
  for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
    const std::string value = environment::GetEnv(name);
    char* end = nullptr;
    // The whole value must be a positive decimal number: "1000" is taken, while "", "1000x" and
    // "0" are not, and then the next variable is tried.
    const long id = std::strtol(value.c_str(), &end, 10);
    if (!value.empty() && end != nullptr && *end == '\0' && id > 0) return id;
  }
  return -1;
}

// The user's primary group; the user id itself when the user has no entry.
long PrimaryGroupOf(long user) {
  passwd entry{};
  passwd* found = nullptr;
  // This room holds the entry's strings; an entry too large for it makes getpwuid_r fail, and the
  // user id is then used as the group.
  std::vector<char> buffer(16384);
  if (getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    return static_cast<long>(entry.pw_gid);
  }
  return user;
}

bool SpawnAsDesktopUser(const std::wstring& program, const std::vector<std::wstring>& arguments,
                        int* lastError) {
  const std::vector<std::wstring> command = CommandAsDesktopUser(program, arguments);
  // command holds at least the program, so its front is what gets started (setpriv when wrapped)
  // and the rest are its arguments.
  return SpawnDetached(command.front(), {command.begin() + 1, command.end()}, lastError);
}

}  // namespace

std::vector<std::wstring> CommandAsDesktopUser(const std::wstring& program,
                                               const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> command;
  const long user = DesktopUserId();
  if (user >= 0) {
    command = {L"setpriv", L"--reuid=" + std::to_wstring(user),
               L"--regid=" + std::to_wstring(PrimaryGroupOf(user)), L"--init-groups", L"--"};
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

bool ShellOpen(const std::wstring& target, int* lastError) {
  const std::string replacement = environment::GetEnv("VORNIK_SHELL_OPEN");
  // An empty VORNIK_SHELL_OPEN counts as unset.
  const std::wstring opener = replacement.empty() ? L"xdg-open" : FromUtf8(replacement);
  return SpawnAsDesktopUser(opener, {target}, lastError);
}

bool ShellOpenProgram(const std::wstring& program, int* lastError) {
  // Started as this process's own user, never through setpriv.
  return SpawnDetached(program, {}, lastError);
}

bool StartAsDesktopUser(const std::wstring& program, int* lastError) {
  return SpawnAsDesktopUser(program, {}, lastError);
}

}  // namespace platform
