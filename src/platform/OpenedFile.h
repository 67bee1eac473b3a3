// OpenedFile: a file held open for reading from the moment it is checked to
// the moment it is used, so that what is used is what was checked whatever
// happens to its name meanwhile (a downloaded program: digest, signature,
// start). Reads name their offset and never move a shared position.
//
// Opening never blocks and never follows a symbolic link at the last part of
// the path; anything but a regular file (a folder, a pipe, a device) is
// refused. The private rule also refuses a file that another user owns, and
// takes away any write permission of group and others before the first read.
//
// Windows serves the same interface with a handle opened without write or
// delete sharing. Move-only; one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

class ProcessHandle;

// Windows error codes that Open reports.
constexpr uint32_t kOpenedFileOk = 0;
constexpr uint32_t kOpenedFileMissing = 2;       // ERROR_FILE_NOT_FOUND
constexpr uint32_t kOpenedFileDenied = 5;        // ERROR_ACCESS_DENIED: refused by the rule
constexpr uint32_t kOpenedFileReadFault = 30;    // ERROR_READ_FAULT

class OpenedFile {
 public:
  enum class Rule {
    kRegularFile,  // any regular file this process may read
    kOwnFile,      // and owned by the effective user; group and others cannot write it
  };

  OpenedFile() = default;
  OpenedFile(OpenedFile&&) = default;
  OpenedFile& operator=(OpenedFile&&) = default;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // Opens path under rule, closing what was open before. One of the codes
  // above; *fault (may be null) receives a short reason for the log.
  uint32_t Open(const std::wstring& path, Rule rule, std::string* fault = nullptr);
  bool IsOpen() const { return fd_.IsValid(); }
  // The size measured at opening.
  uint64_t Size() const { return size_; }
  // Reads exactly length bytes at offset into out; false when the range is
  // not inside the measured size or the file reads short.
  bool ReadAt(uint64_t offset, void* out, size_t length) const;
  void Close();

 private:
  friend bool CreateProcessFromFile(const OpenedFile& file, const std::wstring& displayPath,
                                    const std::wstring& parameters,
                                    const std::wstring& workingFolder, ProcessHandle* process,
                                    int* lastError);
  UniqueFd fd_;
  uint64_t size_ = 0;
};

// A small file of this user's (the record of a download): read whole through
// OpenedFile's private rule when it is at most maxBytes long. False when it is
// missing, refused or longer; *fault (may be null) says why.
bool ReadOwnSmallFile(const std::wstring& path, size_t maxBytes, std::string* content,
                      std::string* fault = nullptr);

}  // namespace platform
