/*
 * Opens base as a folder descriptor and checks its owner and write bits. It then splits relative
 * on "/" and rejects bad names before anything is made. It walks part by part with mkdirat and
 * openat, always relative to the descriptor of the folder just checked, so no path is looked up
 * again from the top. The first part that fails ends the walk, and its path and reason go to
 * *fault.
 */
#include "platform/OwnFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Encoding.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

// O_DIRECTORY makes opening anything but a folder fail; O_NONBLOCK keeps the open from waiting on
// a pipe or device that sits where a folder should be.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

bool Fail(std::string* fault, const std::string& why) {
  if (fault != nullptr) *fault = why;
  return false;
}

}  // namespace

bool EnsureOwnFolder(const std::wstring& base, const std::wstring& relative, std::string* fault) {
  const std::string basePath = ToUtf8(base);
  UniqueFd folder(::open(basePath.c_str(), kFolderFlags));
  struct stat status {};
  if (!folder.IsValid() || fstat(folder.Get(), &status) != 0) {
    return Fail(fault, basePath + " cannot be opened: " + std::strerror(errno));
  }
  const uid_t self = geteuid();
  // Root is accepted only for base; each part made below must belong to the effective user itself.
  if (status.st_uid != self && status.st_uid != 0) {
    return Fail(fault, basePath + " is owned by another user");
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0) {
    return Fail(fault, basePath + " may be written by others");
  }
  // Every name is checked before anything is made.
  const std::string text = ToUtf8(relative);
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t slash = text.find('/', start);
    // For "a/b" the first round takes "a" (length 1) and the second takes "b" with npos as the
    // length, to the end.
    parts.push_back(text.substr(start, slash == std::string::npos ? slash : slash - start));
    const std::string& part = parts.back();
    if (part.empty() || part == "." || part == "..") {
      return Fail(fault, "\"" + text + "\" is no relative folder name");
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string walked = basePath;
  for (const std::string& part : parts) {
    // walked only names the part in messages: base "/" and part "x" give "/x", not "//x".
    walked += (walked.empty() || walked.back() != '/' ? "/" : "") + part;
    // EEXIST passes: an existing part gets the same checks as a new one.
    if (mkdirat(folder.Get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
      return Fail(fault, walked + " cannot be created: " + std::strerror(errno));
    }
    UniqueFd next(::openat(folder.Get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!next.IsValid()) {
      return Fail(fault, walked + (errno == ELOOP || errno == ENOTDIR
                                       ? std::string(" is a link or no folder")
                                       : " cannot be opened: " + std::string(std::strerror(errno))));
    }
    if (fstat(next.Get(), &status) != 0) return Fail(fault, walked + " cannot be examined");
    if (status.st_uid != self) return Fail(fault, walked + " is owned by another user");
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      return Fail(fault, walked + " may be written by others");
    }
    // The move closes the previous folder's descriptor; the next mkdirat works inside the part
    // just checked.
    folder = std::move(next);
  }
  if (fault != nullptr) fault->clear();
  return true;
}

}  // namespace platform
