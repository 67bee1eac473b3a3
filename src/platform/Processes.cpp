/*
 * Starts, finds, watches and stops processes behind Windows-like calls. ProcessSpawner turns
 * arguments and options into a posix_spawn call, then wraps the child in a ProcessHandle. The
 * handle holds the id, a pidfd when the kernel gives one, and whether the process is our own
 * child. An end is seen through the pidfd, through waitpid or waitid for our children, or through
 * /proc's stat file otherwise. Our children are collected in HasEnded, or by a detached reaper
 * thread when a handle is dropped first; process lists and names are read below ProcRoot().
 */
#include "platform/Processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Encoding.h"
#include "platform/OpenedFile.h"
#include "platform/Paths.h"
#include "platform/ProcessCommandLine.h"
#include "platform/ThreadHandle.h"

// Passed to every spawn, so children inherit the environment as it stands at that moment.
extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
// Without a pidfd there is nothing to block on, so the end of a process is polled.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// The suffix the kernel appends to an exe link whose file has been removed.
constexpr char kDeletedMark[] = " (deleted)";

std::string ProcRoot() {
  const char* root = std::getenv("VORNIK_PROC_ROOT");
  // An empty variable counts as unset; trailing slashes are stripped, but "/" is kept.
  std::string folder = root && *root ? root : "/proc";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string EntryPath(uint32_t processId, const char* file) {
  return ProcRoot() + "/" + std::to_string(processId) + "/" + file;
}

bool ReadLink(const std::string& path, std::string* target) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // An empty file succeeds with empty content; only a read error (badbit) fails.
  return !in.bad();
}

bool ParseProcessId(const char* name, uint32_t* processId) {
  if (*name == '\0') return false;
  uint64_t value = 0;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // The bound rejects ids a pid_t cannot hold and stops overflow on long runs of digits; "self"
    // and other non-digit names fail above.
    if (value > INT_MAX) return false;
  }
  *processId = static_cast<uint32_t>(value);
  return value != 0;
}

// The name the process list shows: the executable's file name, or the kernel's
// short name when the executable is out of reach. False when the process is gone.
bool ReadExecutableName(uint32_t processId, std::wstring* name) {
  std::string target;
  if (ReadLink(EntryPath(processId, "exe"), &target)) {
    // "/usr/bin/app (deleted)" yields "app"; the size test keeps a target that is nothing but the
    // mark.
    const size_t markLength = sizeof(kDeletedMark) - 1;
    if (target.size() > markLength &&
        target.compare(target.size() - markLength, markLength, kDeletedMark) == 0)
      target.resize(target.size() - markLength);
    const size_t slash = target.rfind('/');
    *name = FromUtf8(slash == std::string::npos ? target : target.substr(slash + 1));
    return true;
  }
  std::string comm;
  if (!ReadWholeFile(EntryPath(processId, "comm"), &comm)) return false;
  const size_t lineEnd = comm.find('\n');
  if (lineEnd != std::string::npos) comm.resize(lineEnd);
  *name = FromUtf8(comm);
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

int PidFdOpen(uint32_t processId) {
  // A raw syscall that returns -1 with errno set, for example on kernels without pidfds.
  return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0u));
}

int PidFdSendSignal(int pidFd, int signalNumber) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidFd, signalNumber, nullptr, 0u));
}

// Whether a process that is not our child has ended, for kernels without pidfds.
bool BareProcessHasEnded(uint32_t processId) {
  // Signal 0 only probes. EPERM means the process exists but is not ours, so only ESRCH counts as
  // ended.
  if (kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH) return true;
  std::string stat;
  // The command name in stat sits in parentheses and may itself hold ")" or blanks, so the state
  // is taken two characters after the last ")": "12 (a) b) S ..." gives 'S'.
  if (!ReadWholeFile("/proc/" + std::to_string(processId) + "/stat", &stat)) return true;
  const size_t close = stat.rfind(')');
  // A stat too short to hold a state counts as still running.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

// The thread blocks in waitpid, retrying on EINTR, so an unwatched child does not stay a zombie.
void HandToReaper(pid_t child) {
  try {
    std::thread([child] {
      RunThreadBody("child reaper", [child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
      });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this process ends.
  }
}

class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool newSession) {
    posix_spawnattr_init(&attributes_);
    // The child starts with no blocked signal and no signal ignored, whatever our threads set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t all;
    sigfillset(&all);
    // SIGKILL and SIGSTOP are taken out because their handling cannot be changed.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // The child leads a new session, apart from our terminal and process group.
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes_, flags);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class SpawnFileActions {
 public:
  SpawnFileActions(bool nullStandardStreams, const std::string& workingFolder) {
    posix_spawn_file_actions_init(&actions_);
    if (nullStandardStreams) {
      // The child's input reads from /dev/null and its output writes there; error output is a copy
      // of output.
      posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions_, 1, 2);
    }
    // Descriptors opened without close-on-exec (log files, sockets of libraries)
    // must not reach the child; it needs none of ours.
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (!workingFolder.empty())
      posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str());
  }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

class ProcessSpawner {
 public:
  // searchPath selects posix_spawnp, which looks a bare program name up in PATH; workingFolder
  // empty means the child starts in our folder.
  struct Options {
    bool newSession = false;
    bool nullStandardStreams = false;
    bool searchPath = false;
    std::wstring workingFolder;
  };

  static bool Spawn(const std::wstring& program, const std::vector<std::wstring>& arguments,
                    const Options& options, ProcessHandle* process, int* lastError) {
    std::vector<std::string> narrow;
    narrow.reserve(arguments.size());
    for (const std::wstring& argument : arguments) narrow.push_back(ToUtf8(argument));
    std::vector<char*> argv;
    // Pointers are taken only after narrow is filled, so no reallocation moves them; narrow must
    // outlive the spawn.
    for (std::string& argument : narrow) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::string path = ToUtf8(program);
    const SpawnAttributes attributes(options.newSession);
    const SpawnFileActions actions(options.nullStandardStreams, ToUtf8(options.workingFolder));
    pid_t child = 0;
    const int error = options.searchPath ? posix_spawnp(&child, path.c_str(), actions.Get(),
                                                        attributes.Get(), argv.data(), environ)
                                         : posix_spawn(&child, path.c_str(), actions.Get(),
                                                       attributes.Get(), argv.data(), environ);
    // posix_spawn returns its error rather than setting errno; it goes out unchanged, 0 on
    // success.
    if (lastError) *lastError = error;
    // On failure *process is left as it was. On success the handle's pidfd may be -1, and the
    // handle then works with the bare id.
    if (error != 0) return false;
    // Nobody else collects our children, so the id cannot be reused before the pidfd exists.
    *process =
        ProcessHandle(static_cast<uint32_t>(child), PidFdOpen(static_cast<uint32_t>(child)), true);
    return true;
  }
};

ProcessHandle::~ProcessHandle() { Close(); }

// The source is left as an empty handle (id 0, no pidfd, not a child), so its destructor does
// nothing.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : processId_(std::exchange(other.processId_, 0)),
      pidFd_(std::exchange(other.pidFd_, -1)),
      ownChild_(std::exchange(other.ownChild_, false)),
      reaped_(std::exchange(other.reaped_, false)),
      waitStatus_(std::exchange(other.waitStatus_, 0)) {}

// Without this test, self-move would Close the handle and then copy the cleared fields back.
ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    Close();
    processId_ = std::exchange(other.processId_, 0);
    pidFd_ = std::exchange(other.pidFd_, -1);
    ownChild_ = std::exchange(other.ownChild_, false);
    reaped_ = std::exchange(other.reaped_, false);
    waitStatus_ = std::exchange(other.waitStatus_, 0);
  }
  return *this;
}

void ProcessHandle::Close() {
  // A still-running child of ours goes to the reaper. One that has ended is collected by the
  // HasEnded call itself.
  if (ownChild_ && !reaped_ && !HasEnded()) HandToReaper(static_cast<pid_t>(processId_));
  if (pidFd_ >= 0) close(pidFd_);
  processId_ = 0;
  pidFd_ = -1;
  ownChild_ = false;
  reaped_ = false;
  waitStatus_ = 0;
}

// Never reaps, since it is const. A pidfd becomes readable once its process has exited.
bool ProcessHandle::IsGone() const {
  if (reaped_) return true;
  if (pidFd_ >= 0) {
    pollfd entry{pidFd_, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
  }
  if (ownChild_) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable for HasEnded. A failing waitid (the child already
    // collected) counts as gone, and a non-zero si_pid means an exit is waiting.
    return waitid(P_PID, static_cast<id_t>(processId_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  }
  return BareProcessHasEnded(processId_);
}

// Never blocks. For our own child, collects it once it has ended.
bool ProcessHandle::HasEnded() {
  if (reaped_) return true;
  if (ownChild_) {
    pid_t done;
    while ((done = waitpid(static_cast<pid_t>(processId_), &waitStatus_, WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    // 0 means our child is still running.
    if (done == 0) return false;
    // ECHILD: someone ignored SIGCHLD and the kernel collected it already.
    reaped_ = true;
    // With ECHILD no status exists, so the exit code reads as 0.
    if (done < 0) waitStatus_ = 0;
    return true;
  }
  return IsGone();
}

bool SnapshotProcesses(std::vector<ProcessEntry>* entries) {
  entries->clear();
  // Entries that are not all digits ("self", "sys") are dropped by ParseProcessId.
  const std::unique_ptr<DIR, DirCloser> folder(opendir(ProcRoot().c_str()));
  if (!folder) return false;
  std::vector<uint32_t> ids;
  while (const dirent* item = readdir(folder.get())) {
    uint32_t processId = 0;
    if (ParseProcessId(item->d_name, &processId)) ids.push_back(processId);
  }
  // readdir gives no order; sorting lists ids ascending.
  std::sort(ids.begin(), ids.end());
  for (uint32_t processId : ids) {
    ProcessEntry entry;
    entry.processId = processId;
    // A process that ended between listing and reading is left out.
    if (ReadExecutableName(processId, &entry.exeFile)) entries->push_back(std::move(entry));
  }
  // False both when the folder cannot be read and when no entry could be.
  return !entries->empty();
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

ProcessHandle OpenProcess(uint32_t processId) {
  // Ids above INT_MAX do not fit a pid_t.
  if (processId == 0 || processId > INT_MAX) return ProcessHandle();
  const int pidFd = PidFdOpen(processId);
  if (pidFd >= 0) return ProcessHandle(processId, pidFd, false);
  // ESRCH or EINVAL means the kernel answered for this id, so there is nothing to fall back to.
  // Otherwise the probe below decides, and EPERM (someone else's process) still yields a handle
  // for watching.
  if (errno == ESRCH || errno == EINVAL) return ProcessHandle();
  // No pidfds on this kernel (or filtered away): fall back to the bare id.
  if (kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM)
    return ProcessHandle(processId, -1, false);
  return ProcessHandle();
}

uint32_t GetProcessModulePath(const ProcessHandle& process, uint32_t capacity, std::wstring* path) {
  path->clear();
  // Capacity 0, an invalid handle or an unreadable link give 0 with an empty path.
  if (!process.IsValid() || capacity == 0) return 0;
  std::string target;
  if (!ReadLink(EntryPath(process.processId_, "exe"), &target)) return 0;
  // The id may have passed to another process before the link was read; the
  // handle's process being still there rules that out.
  if (process.IsGone()) return 0;
  std::wstring full = FromUtf8(target);
  // When the path plus its terminator do not fit, it is cut to capacity - 1 characters and
  // capacity is returned: capacity 5 with "/bin/sh" gives "/bin" and 5.
  if (full.size() < capacity) {
    *path = std::move(full);
    return static_cast<uint32_t>(path->size());
  }
  *path = full.substr(0, capacity - 1);
  return capacity;
}

bool TerminateProcess(const ProcessHandle& process, uint32_t exitCode, int* lastError) {
  (void)exitCode;
  // exitCode is unused, since SIGKILL carries no chosen code. An invalid handle reports EBADF.
  int error = EBADF;
  if (process.IsValid()) {
    // Through a pidfd the signal reaches exactly this process, even if the id has since passed to
    // another.
    const int result = process.pidFd_ >= 0 ? PidFdSendSignal(process.pidFd_, SIGKILL)
                                           : kill(static_cast<pid_t>(process.processId_), SIGKILL);
    error = result == 0 ? 0 : errno;
  }
  if (lastError) *lastError = error;
  return error == 0;
}

bool WaitForProcess(ProcessHandle& process, uint32_t timeoutMs) {
  if (!process.IsValid()) return false;
  const bool forever = timeoutMs == kWaitForever;
  // The deadline is not used when waiting forever.
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  for (;;) {
    if (process.HasEnded()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A timeout of 0 checks once and returns.
    if (!forever && left.count() <= 0) return false;
    if (process.pidFd_ >= 0) {
      pollfd entry{process.pidFd_, POLLIN, 0};
      const long long limit = forever ? -1 : std::min<long long>(left.count(), INT_MAX);
      // The poll result is ignored: HasEnded checks again on the next round, which also covers
      // EINTR.
      poll(&entry, 1, static_cast<int>(limit));
    } else {
      // Without a pidfd the loop sleeps 5 ms at a time, or less when the deadline is nearer.
      std::this_thread::sleep_for(forever ? kPollInterval
                                          : std::min<Clock::duration>(left, kPollInterval));
    }
  }
}

bool GetExitCodeProcess(const ProcessHandle& process, uint32_t* exitCode) {
  // Only our own children, once HasEnded has collected them, have a status; every other handle
  // gives false.
  if (!process.ownChild_ || !process.reaped_) return false;
  // A death by signal reads as 128 plus the signal, following the shell convention: SIGKILL gives
  // 137.
  const int status = process.waitStatus_;
  *exitCode =
      static_cast<uint32_t>(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  return true;
}

bool CreateProcess(const std::wstring& commandLine, const std::wstring& workingFolder,
                   ProcessHandle* process, int* lastError) {
  const std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
  // An empty line, or one whose first argument is an empty pair of quotes, fails with EINVAL.
  if (arguments.empty() || arguments[0].empty()) {
    if (lastError) *lastError = EINVAL;
    return false;
  }
  ProcessSpawner::Options options;
  // A name without '/' is looked up in PATH as a shell would; "./x" and "/bin/x" are used as
  // given.
  options.searchPath = arguments[0].find(L'/') == std::wstring::npos;
  options.workingFolder = workingFolder;
  return ProcessSpawner::Spawn(arguments[0], arguments, options, process, lastError);
}

bool CreateProcessWithApplication(const std::wstring& program, const std::wstring& parameters,
                                  const std::wstring& workingFolder, ProcessHandle* process,
                                  int* lastError) {
  if (program.empty()) {
    if (lastError) *lastError = EINVAL;
    return false;
  }
  // The program becomes argv[0], ahead of the split parameters.
  std::vector<std::wstring> arguments = SplitCommandLine(parameters);
  arguments.insert(arguments.begin(), program);
  ProcessSpawner::Options options;
  options.searchPath = program.find(L'/') == std::wstring::npos;
  options.workingFolder = workingFolder;
  return ProcessSpawner::Spawn(program, arguments, options, process, lastError);
}

bool CreateProcessFromFile(const OpenedFile& file, const std::wstring& displayPath,
                           const std::wstring& parameters, const std::wstring& workingFolder,
                           ProcessHandle* process, int* lastError) {
  const int fd = file.fd_.Get();
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    if (lastError) *lastError = EBADF;
    return false;
  }
  // A download is data until its owner lets it run.
  if ((status.st_mode & S_IXUSR) == 0) fchmod(fd, (status.st_mode & 07777) | S_IXUSR);
  std::vector<std::wstring> arguments = SplitCommandLine(parameters);
  arguments.insert(arguments.begin(), displayPath);
  ProcessSpawner::Options options;
  options.workingFolder = workingFolder;
  // The child runs our open file itself, through this process's descriptor
  // table: the child keeps none of our descriptors, and this process waits
  // in the spawn, holding the file open, until the child has started it.
  const std::wstring throughDescriptor =
      L"/proc/" + std::to_wstring(getpid()) + L"/fd/" + std::to_wstring(fd);
  int error = 0;
  // A thread that was starting another program at the moment the file was
  // still open for writing can keep it "busy" for an instant.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (ProcessSpawner::Spawn(throughDescriptor, arguments, options, process, &error)) break;
    // Only ETXTBSY is retried, up to five attempts 20 ms apart. Success or any other error ends
    // the loop, and the last error goes out.
    if (error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (lastError) *lastError = error;
  return error == 0;
}

bool SpawnDetached(const std::wstring& program, const std::vector<std::wstring>& arguments,
                   int* lastError) {
  // The program becomes argv[0]; the new session and /dev/null streams leave the child without our
  // terminal.
  std::vector<std::wstring> argv = arguments;
  argv.insert(argv.begin(), program);
  ProcessSpawner::Options options;
  options.newSession = true;
  options.nullStandardStreams = true;
  options.searchPath = program.find(L'/') == std::wstring::npos;
  ProcessHandle child;  // dropping it hands the child to the reaper
  return ProcessSpawner::Spawn(program, argv, options, &child, lastError);
}

std::wstring GetProcessCommandLine() {
  std::string content;
  // cmdline holds each argument followed by a NUL.
  if (!ReadWholeFile(ProcRoot() + "/self/cmdline", &content)) return std::wstring();
  // Dropping the final NUL keeps the loop below from adding an empty last argument. For "a\0b c\0"
  // the arguments are a and "b c", and the line is a "b c".
  if (!content.empty() && content.back() == '\0') content.pop_back();
  if (content.empty()) return std::wstring();
  // The pointers point into content, where each NUL already ends the previous string.
  std::vector<const char*> argv{content.c_str()};
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '\0') argv.push_back(content.c_str() + i + 1);
  }
  // first = 0 keeps the program name in the line.
  return JoinArguments(static_cast<int>(argv.size()), argv.data(), 0);
}

bool ShellExecuteSelfHidden(const std::wstring& parameters) {
  const std::wstring program = GetModuleFilePath();
  // The program file must still exist under its name; a path set for tests is used here too.
  if (program.empty() || access(ToUtf8(program).c_str(), F_OK) != 0) return false;
  std::vector<std::wstring> arguments = SplitCommandLine(parameters);
  arguments.insert(arguments.begin(), program);
  ProcessSpawner::Options options;
  // No PATH search: GetModuleFilePath is a full path.
  options.newSession = true;
  options.nullStandardStreams = true;
  ProcessHandle child;
  // Dropping the handle hands the child to the reaper.
  return ProcessSpawner::Spawn(program, arguments, options, &child, nullptr);
}

}  // namespace platform
