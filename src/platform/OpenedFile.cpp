#include "platform/OpenedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Encoding.h"

namespace platform {

namespace {

uint32_t Refuse(std::string* fault, const char* why, uint32_t code = kOpenedFileDenied) {
  if (fault != nullptr) *fault = why;
  return code;
}

}  // namespace

uint32_t OpenedFile::Open(const std::wstring& path, Rule rule, std::string* fault) {
  Close();
  if (fault != nullptr) fault->clear();
  // O_NONBLOCK: a pipe or a device planted under the name cannot hold the
  // open; it is refused below like any other file that is not regular.
  const int fd = ::open(ToUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Refuse(fault, "missing", kOpenedFileMissing);
    if (errno == ELOOP) return Refuse(fault, "a symbolic link");
    return Refuse(fault, "cannot be opened");
  }
  UniqueFd held(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(fault, "cannot be measured", kOpenedFileReadFault);
  if (!S_ISREG(status.st_mode)) return Refuse(fault, "not a regular file");
  if (rule == Rule::kOwnFile) {
    if (status.st_uid != geteuid()) return Refuse(fault, "owned by another user");
    // Nobody else may change it from now on (a writer that opened it before
    // had to get into a folder of ours to do so).
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        fchmod(fd, status.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0) {
      return Refuse(fault, "writable by others");
    }
  }
  // Back to blocking reads: a regular file never waits long.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Refuse(fault, "cannot be read", kOpenedFileReadFault);
  }
  fd_ = std::move(held);
  size_ = static_cast<uint64_t>(status.st_size);
  return kOpenedFileOk;
}

bool OpenedFile::ReadAt(uint64_t offset, void* out, size_t length) const {
  if (!IsOpen() || offset > size_ || length > size_ - offset) return false;
  auto* cursor = static_cast<char*>(out);
  while (length > 0) {
    const ssize_t got = ::pread(fd_.Get(), cursor, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A file that shrank since it was measured reads short: that is a failure.
    if (got <= 0) return false;
    cursor += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

void OpenedFile::Close() {
  fd_.Reset();
  size_ = 0;
}

bool ReadOwnSmallFile(const std::wstring& path, size_t maxBytes, std::string* content,
                      std::string* fault) {
  content->clear();
  OpenedFile file;
  if (file.Open(path, OpenedFile::Rule::kOwnFile, fault) != kOpenedFileOk) return false;
  if (file.Size() > maxBytes) {
    if (fault != nullptr) *fault = "too long";
    return false;
  }
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  if (!bytes.empty() && !file.ReadAt(0, &bytes[0], bytes.size())) {
    if (fault != nullptr) *fault = "cannot be read";
    return false;
  }
  *content = std::move(bytes);
  return true;
}

}  // namespace platform
