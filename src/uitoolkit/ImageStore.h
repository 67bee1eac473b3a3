// The pictures a window draws, kept by name (the paint manager's images).
//
// Get loads a package picture on first use (from the package given at
// construction, else the current resource package), applies its mask colour
// and keeps it; a picture that is missing or cannot be decoded is logged once
// per name and drawn as nothing (Get returns null). Add registers a picture
// made at run time (the carousel's frames) under a name of its own; such a
// name is found like a package path (separators and letter case do not
// matter) and shadows a package file of the same name. RemoveAll drops every
// kept and registered picture at once; pictures handed out stay valid for
// their holders (shared ownership).
// Decoding is the backend's: SetImageDecoder installs it (the GTK backend
// does so when it starts); without one no package picture loads.
// Threads: any thread; the store locks itself. Decoding happens under the lock.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "uitoolkit/Bitmap.h"

namespace ui {

class SkinPackage;

// format: the decoder's name of the one format the bytes must be decoded as
// ("png", PictureFormatName), or null for any format the decoder knows.
using ImageDecoder =
    std::function<bool(const std::vector<unsigned char>& bytes, const char* format, Bitmap* out)>;
void SetImageDecoder(ImageDecoder decoder);
// Decodes with the installed decoder, in any format it knows; false without
// one or on bad bytes. For the program's own pictures (the skin package).
bool DecodeImage(const std::vector<unsigned char>& bytes, Bitmap* out);

// The largest picture DecodePictureWithin accepts, in pixels each way.
struct PictureLimits {
  int64_t maxWidth = 4096;
  int64_t maxHeight = 4096;
};
enum class PictureVerdict {
  kDecoded,      // *out holds the picture
  kRefused,      // a known format, not decoded: size unreadable, 0, or over the limits
  kUndecodable,  // no known format (never decoded), or within the limits but the decoder failed
};
// Decodes a picture from outside (a download) without letting its header
// decide how much is allocated: the size is read from the header first
// (PictureHeader.h), and only a picture of a known format whose width and
// height are each between 1 and the limit reaches the decoder, which is then
// told that format, so it cannot take the bytes for another one; bytes of no
// known format never reach it. *why (may be null) says why a picture was
// refused or not decoded. Any thread.
PictureVerdict DecodePictureWithin(const std::vector<unsigned char>& bytes,
                                   const PictureLimits& limits, Bitmap* out, std::string* why);

class ImageStore {
 public:
  explicit ImageStore(const SkinPackage* package = nullptr);

  BitmapPtr Get(const std::wstring& name, uint32_t mask = 0, bool hasMask = false);
  void Add(const std::wstring& name, Bitmap bitmap);
  // Whether a picture was registered under name with Add (package files do not count).
  bool Has(const std::wstring& name);
  void RemoveAll();

 private:
  static std::string Key(const std::wstring& name, uint32_t mask, bool hasMask);
  BitmapPtr Load(const std::wstring& name, uint32_t mask, bool hasMask);

  const SkinPackage* package_;
  std::mutex mutex_;
  std::map<std::string, BitmapPtr> registered_;
  std::map<std::string, BitmapPtr> loaded_;
  std::set<std::string> missingLogged_;
};

}  // namespace ui
