#include "SignatureFileReader.h"

namespace signature {

SignatureFileReader::SignatureFileReader(const std::wstring& path) {
  // A folder, a pipe or a device is no file to check (Windows refuses to
  // open a folder as a file with access denied); neither is a link.
  switch (own_.Open(path, platform::OpenedFile::Rule::kRegularFile)) {
    case platform::kOpenedFileOk:
      file_ = &own_;
      size_ = own_.Size();
      openResult_ = kTrustSuccess;
      return;
    case platform::kOpenedFileMissing:
      openResult_ = kFileNotFound;
      return;
    case platform::kOpenedFileDenied:
      openResult_ = kAccessDenied;
      return;
    default:
      openResult_ = kReadFault;
  }
}

SignatureFileReader::SignatureFileReader(const platform::OpenedFile& file) {
  if (!file.IsOpen()) return;  // kReadFault
  file_ = &file;
  size_ = file.Size();
  openResult_ = kTrustSuccess;
}

bool SignatureFileReader::Contains(uint64_t offset, uint64_t length) const {
  return openResult_ == kTrustSuccess && offset <= size_ && length <= size_ - offset;
}

bool SignatureFileReader::ReadAt(uint64_t offset, uint64_t length, std::string* bytes) {
  bytes->clear();
  if (!Contains(offset, length)) return false;
  bytes->resize(static_cast<size_t>(length));
  if (length > 0 && !ReadInto(offset, length, &(*bytes)[0])) {
    bytes->clear();
    return false;
  }
  return true;
}

bool SignatureFileReader::ReadInto(uint64_t offset, uint64_t length, char* out) {
  if (!Contains(offset, length)) return false;
  if (length == 0) return true;
  return file_->ReadAt(offset, out, static_cast<size_t>(length));
}

}  // namespace signature
