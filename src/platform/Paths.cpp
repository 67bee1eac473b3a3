/*
 * Answers where the process's own files go: its executable, the user data, cache, temporary and
 * runtime folders. Each comes from environment variables with a fallback, and there are a few
 * small file operations under Windows-style names. The executable path can be replaced for tests
 * under g_modulePathMutex; otherwise it is read from /proc/self/exe once and kept. Runtime folders
 * pass RuntimeFolderFault before use. EnsurePrivateFolder makes the program's own folder when it
 * is missing, and each refusal is logged once.
 */
#include "platform/Paths.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/Environment.h"

namespace platform {
namespace {

using environment::GetEnv;
using environment::HomeFolder;

std::mutex g_modulePathMutex;
std::wstring g_modulePathForTesting;

// At least one character stays, so "/" and "///" both give "/", while "a//" gives "a".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ReadOwnExecutable() {
  // readlink neither null-terminates nor reports truncation; a result that fills the whole buffer
  // may be cut, so the buffer doubles and the read repeats.
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

// Why folder may not hold this user's locks; empty when it may: a folder
// itself (not a symbolic link), owned by the effective user, closed to
// everyone else, and one this process can make files in.
std::string RuntimeFolderFault(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return "not an absolute path";
  struct stat st {};
  // lstat rather than stat, so a link is reported as a link instead of being followed.
  if (lstat(folder.c_str(), &st) != 0) return std::string("cannot be read: ") + strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != geteuid()) return "belongs to user " + std::to_string(st.st_uid);
  // 077 covers every group and other bit: read, write and execute.
  if ((st.st_mode & 077) != 0) return "is open to other users";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot be written";
  return std::string();
}

// Logs a refused folder once per folder and reason.
void LogRefusedRuntimeFolder(const std::string& folder, const std::string& fault) {
  static std::mutex mutex;
  // Never freed, so it stays usable during static destruction; each key joins the folder and the
  // reason with a newline.
  static std::set<std::string>* logged = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  if (!logged->insert(folder + "\n" + fault).second) return;
  LOG(INFO) << " runtime folder " << folder << " refused: " << fault;
}

}  // namespace

std::wstring GetModuleFilePath() {
  {
    std::lock_guard<std::mutex> lock(g_modulePathMutex);
    if (!g_modulePathForTesting.empty()) return g_modulePathForTesting;
  }
  // A function-local static is initialised once, thread-safely, on first use; a failed read stays
  // an empty path for the rest of the run.
  static const std::wstring real = FromUtf8(ReadOwnExecutable());
  return real;
}

std::wstring GetModuleImageForReading() {
  {
    std::lock_guard<std::mutex> lock(g_modulePathMutex);
    if (!g_modulePathForTesting.empty()) return g_modulePathForTesting;
  }
  return L"/proc/self/exe";
}

std::wstring GetModuleFolder() {
  const std::wstring path = GetModuleFilePath();
  const std::size_t slash = path.rfind(L'/');
  // "/usr/bin/app" gives "/usr/bin/"; a path without a slash gives "./".
  return slash == std::wstring::npos ? std::wstring(L"./") : path.substr(0, slash + 1);
}

void SetModuleFilePathForTesting(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(g_modulePathMutex);
  g_modulePathForTesting = path;
}

std::wstring GetAppDataFolder() {
  std::string folder = GetEnv("APPDATA");
  if (folder.empty()) folder = GetEnv("XDG_DATA_HOME");
  // The home folder's trailing slash is stripped, so "/home/u/" gives "/home/u/.local/share".
  if (folder.empty()) folder = StripTrailingSlashes(HomeFolder()) + "/.local/share";
  return FromUtf8(StripTrailingSlashes(folder));
}

std::wstring GetCacheFolder() {
  const std::string cache = GetEnv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored in favour of the home cache.
  if (!cache.empty() && cache[0] == '/') return FromUtf8(StripTrailingSlashes(cache));
  return FromUtf8(StripTrailingSlashes(HomeFolder()) + "/.cache");
}

std::wstring GetTempFolder() {
  std::string folder = GetEnv("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  folder = StripTrailingSlashes(folder);
  // After stripping, only "/" itself still ends in a slash; every other name gets one added.
  if (folder.back() != '/') folder.push_back('/');
  return FromUtf8(folder);
}

std::wstring PrivateRuntimeFolderFor(uint32_t uid) {
  return uid == 0 ? L"/run/vornik" : L"/tmp/vornik-" + std::to_wstring(uid);
}

bool EnsurePrivateFolder(const std::wstring& path, std::string* fault) {
  const std::string folder = ToUtf8(path);
  // When the first check fails, only a successful mkdir leads to a second check; if mkdir fails
  // (the folder exists or cannot be made), the first reason stands and nothing is changed.
  std::string why = RuntimeFolderFault(folder);
  // Made here when missing; one that exists is taken only as it is.
  if (!why.empty() && mkdir(folder.c_str(), 0700) == 0) why = RuntimeFolderFault(folder);
  if (fault != nullptr) *fault = why;
  return why.empty();
}

std::wstring GetRuntimeFolder() {
  const std::string runtime = StripTrailingSlashes(GetEnv("XDG_RUNTIME_DIR"));
  if (!runtime.empty()) {
    const std::string fault = RuntimeFolderFault(runtime);
    if (fault.empty()) return FromUtf8(runtime);
    // A refused XDG_RUNTIME_DIR falls through to the program's own folder rather than failing.
    LogRefusedRuntimeFolder(runtime, "XDG_RUNTIME_DIR " + fault);
  }
  const std::string standIn = GetEnv("VORNIK_PRIVATE_RUNTIME_FOLDER");
  // The effective id, matching the owner test in RuntimeFolderFault.
  const std::wstring own = !standIn.empty()
                               ? FromUtf8(StripTrailingSlashes(standIn))
                               : PrivateRuntimeFolderFor(static_cast<uint32_t>(geteuid()));
  std::string fault;
  if (EnsurePrivateFolder(own, &fault)) return own;
  LogRefusedRuntimeFolder(ToUtf8(own), fault);
  return std::wstring();
}

bool CreateDirectories(const std::wstring& path) {
  const std::string target = ToUtf8(path);
  if (target.empty()) return false;
  // Walk each "/" after the first character so that "/a/b" makes "/a" then "/a/b".
  for (std::size_t slash = target.find('/', 1); slash != std::string::npos;
       slash = target.find('/', slash + 1)) {
    // Skips a slash that follows another one: "/a//b" would otherwise ask for "/a/" again.
    if (target[slash - 1] == '/') continue;
    mkdir(target.substr(0, slash).c_str(), 0755);  // failures show in the final check
  }
  mkdir(target.c_str(), 0755);
  return IsDirectory(path);
}

bool PathExists(const std::wstring& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link still counts as existing.
  return lstat(ToUtf8(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::wstring& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  return stat(ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MarkExecutable(const std::wstring& path) {
  const std::string narrow = ToUtf8(path);
  struct stat st {};
  if (stat(narrow.c_str(), &st) != 0) return false;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits that st_mode also holds.
  return chmod(narrow.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0;
}

bool DeleteFile(const std::wstring& path, uint32_t* lastError) {
  const bool removed = ::unlink(ToUtf8(path).c_str()) == 0;
  if (lastError != nullptr) {
    // errno is read only when unlink failed; success always reports 0.
    const int error = removed ? 0 : errno;
    *lastError = error == 0                                               ? 0
                 : (error == ENOENT || error == ENOTDIR)                  ? 2
                 : (error == EACCES || error == EPERM || error == EISDIR) ? 5
                                                                          : 31;
  }
  return removed;
}

std::wstring SanitizeFileNamePart(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out) {
    // Each wchar_t is tested alone, so any character outside ASCII becomes "_", letters included:
    // "Ä b" gives "__b".
    const bool keep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                      (c >= L'0' && c <= L'9') || c == L'_' || c == L'.' || c == L'-';
    if (!keep) c = L'_';
  }
  return out;
}

}  // namespace platform
