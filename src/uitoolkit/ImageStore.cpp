/*
 * Decodes pictures through one decoder function shared by the whole process, and keeps a window's
 * skin pictures by normalised name. DecodeAs copies the installed decoder under its own mutex, so
 * SetImageDecoder may replace it meanwhile. DecodePictureWithin reads the size from the header
 * first, then passes only pictures within the limits to DecodeAs, naming the format.
 * ImageStore::Get looks first in pictures registered with Add, then in those already loaded, and
 * loads the rest through Load, all under mutex_.
 */
#include "uitoolkit/ImageStore.h"

#include <cstdio>

#include "Logging.h"
#include "platform/Encoding.h"
#include "uitoolkit/PictureHeader.h"
#include "uitoolkit/SkinPackage.h"

namespace ui {
namespace {

// A function-local static, so the mutex exists at first use whatever the order of static
// initialisation.
std::mutex& DecoderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Starts empty, so every DecodeAs fails until SetImageDecoder installs a decoder.
ImageDecoder& Decoder() {
  static ImageDecoder decoder;
  return decoder;
}

}  // namespace

void SetImageDecoder(ImageDecoder decoder) {
  std::lock_guard<std::mutex> lock(DecoderMutex());
  Decoder() = std::move(decoder);
}

namespace {

bool DecodeAs(const std::vector<unsigned char>& bytes, const char* format, Bitmap* out) {
  ImageDecoder decoder;
  {
    std::lock_guard<std::mutex> lock(DecoderMutex());
    // The copy is called after the lock is released, so a decoder installed during a decode does
    // not affect the call already running.
    decoder = Decoder();
  }
  *out = Bitmap();
  // out was cleared just above, so a failure leaves an empty bitmap. Empty bytes never reach the
  // decoder, and a decoder that answers true with an empty bitmap still counts as a failure.
  return decoder && !bytes.empty() && decoder(bytes, format, out) && !out->IsEmpty();
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool DecodeImage(const std::vector<unsigned char>& bytes, Bitmap* out) {
  return DecodeAs(bytes, nullptr, out);
}

PictureVerdict DecodePictureWithin(const std::vector<unsigned char>& bytes,
                                   const PictureLimits& limits, Bitmap* out, std::string* why) {
  std::string reason;
  // Stays kRefused unless a branch below says otherwise. For example, a PNG whose first chunk is
  // not IHDR comes back with format kPng but no size, giving kRefused and "png whose size cannot
  // be read".
  PictureVerdict verdict = PictureVerdict::kRefused;
  PictureSize size;
  *out = Bitmap();
  if (!ReadPictureSize(bytes.data(), bytes.size(), &size)) {
    if (size.format == PictureFormat::kUnknown) {
      verdict = PictureVerdict::kUndecodable;
      reason = "no picture of a format read here (png, jpeg, gif, bmp)";
    } else {
      reason = std::string(PictureFormatName(size.format)) + " whose size cannot be read";
    }
  } else if (size.width <= 0 || size.height <= 0) {
    reason = std::string(PictureFormatName(size.format)) + " of " +
             SizeText(size.width, size.height) + " pixels";
  } else if (size.width > limits.maxWidth || size.height > limits.maxHeight) {
    reason = std::string(PictureFormatName(size.format)) + " of " +
             SizeText(size.width, size.height) + " pixels, over " +
             SizeText(limits.maxWidth, limits.maxHeight);
  } else if (!DecodeAs(bytes, PictureFormatName(size.format), out)) {
    verdict = PictureVerdict::kUndecodable;
    reason = std::string(PictureFormatName(size.format)) + " that does not decode";
  } else if (out->width > limits.maxWidth || out->height > limits.maxHeight) {
    // The decoder saw another size than the header said: not kept.
    reason = std::string(PictureFormatName(size.format)) + " decoded as " +
             SizeText(out->width, out->height) + " pixels, over " +
             SizeText(limits.maxWidth, limits.maxHeight);
    *out = Bitmap();
  } else {
    verdict = PictureVerdict::kDecoded;
  }
  // Written in every case; after kDecoded it is empty.
  if (why != nullptr) *why = reason;
  return verdict;
}

ImageStore::ImageStore(const SkinPackage* package) : package_(package) {}

// For example, a name with mask 0xFF00FF and hasMask gives NormalisePath(name) + "|00ff00ff". The
// same file asked for with and without a mask is therefore kept twice.
std::string ImageStore::Key(const std::wstring& name, uint32_t mask, bool hasMask) {
  std::string key = SkinPackage::NormalisePath(name);
  if (hasMask) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "|%08x", mask);
    key += suffix;
  }
  return key;
}

BitmapPtr ImageStore::Get(const std::wstring& name, uint32_t mask, bool hasMask) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Registered pictures are looked up without the mask, so a picture added with Add shadows every
  // mask variant of the package file.
  const auto registered = registered_.find(Key(name, 0, false));
  if (registered != registered_.end()) return registered->second;
  const std::string key = Key(name, mask, hasMask);
  const auto found = loaded_.find(key);
  if (found != loaded_.end()) return found->second;
  BitmapPtr bitmap = Load(name, mask, hasMask);
  // Failures are not kept, so a missing picture is looked for again on each Get; missingLogged_
  // limits the log line to once.
  if (bitmap) loaded_[key] = bitmap;
  return bitmap;
}

BitmapPtr ImageStore::Load(const std::wstring& name, uint32_t mask, bool hasMask) {
  // Chosen at each load, so a store built without a package follows whichever resource package is
  // current at that moment.
  const SkinPackage* package = package_ != nullptr ? package_ : GetResourcePackage();
  std::vector<unsigned char> bytes;
  Bitmap bitmap;
  if (package == nullptr || !package->ReadEntry(name, &bytes) || !DecodeImage(bytes, &bitmap)) {
    // Keyed without the mask, so asking for one missing file with several masks logs it once.
    if (missingLogged_.insert(SkinPackage::NormalisePath(name)).second) {
      LOG(INFO) << " Skin picture missing or unreadable, drawn as nothing: "
                << platform::ToUtf8(name);
    }
    return nullptr;
  }
  // Applied before the bitmap is shared, because holders get it as const.
  if (hasMask) ApplyMask(&bitmap, mask);
  return std::make_shared<const Bitmap>(std::move(bitmap));
}

void ImageStore::Add(const std::wstring& name, Bitmap bitmap) {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_[Key(name, 0, false)] = std::make_shared<const Bitmap>(std::move(bitmap));
}

bool ImageStore::Has(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return registered_.count(Key(name, 0, false)) != 0;
}

// missingLogged_ is cleared too, so a picture still missing afterwards is logged again.
void ImageStore::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  registered_.clear();
  loaded_.clear();
  missingLogged_.clear();
}

}  // namespace ui
