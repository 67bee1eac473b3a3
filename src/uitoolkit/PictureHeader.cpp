/*
 * Reads a picture's width and height from the first bytes of PNG, JPEG, GIF and BMP data without
 * decoding any pixels. ReadPictureSize chooses the format by its signature and hands a Reader to
 * that format's function, which fills a local PictureSize. Only on success is that copied out;
 * otherwise only the format is. In each reader, every byte read is preceded by a Has check that
 * covers it, so truncated or malformed input yields false rather than a read past the end.
 */
#include "uitoolkit/PictureHeader.h"

#include <algorithm>
#include <cstring>

namespace ui {
namespace {

class Reader {
 public:
  Reader(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Compares count with size_ - offset only after offset <= size_, so offset + count is never
  // computed and cannot wrap. An offset already past the end, as after a skip, gives false.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint32_t Byte(size_t offset) const { return bytes_[offset]; }
  // For the bytes 0x01 0x02, Big16 gives 0x0102 (258) and Little16 gives 0x0201 (513).
  uint32_t Big16(size_t offset) const { return Byte(offset) << 8 | Byte(offset + 1); }
  uint32_t Big32(size_t offset) const { return Big16(offset) << 16 | Big16(offset + 2); }
  uint32_t Little16(size_t offset) const { return Byte(offset) | Byte(offset + 1) << 8; }
  uint32_t Little32(size_t offset) const { return Little16(offset) | Little16(offset + 2) << 16; }
  bool Matches(size_t offset, const char* text, size_t count) const {
    return Has(offset, count) && std::memcmp(bytes_ + offset, text, count) == 0;
  }
  size_t Size() const { return size_; }

 private:
  const unsigned char* bytes_;
  size_t size_;
};

bool ReadPng(const Reader& in, PictureSize* out) {
  // Signature, then the first chunk: length 13, "IHDR", width, height.
  if (!in.Has(0, 24) || in.Big32(8) != 13 || !in.Matches(12, "IHDR", 4)) return false;
  out->width = in.Big32(16);
  out->height = in.Big32(20);
  return true;
}

bool IsFrameHeader(uint32_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpeg(const Reader& in, PictureSize* out) {
  size_t at = 2;  // after SOI
  for (;;) {
    if (!in.Has(at, 2) || in.Byte(at) != 0xFF) return false;
    while (in.Has(at + 1, 1) && in.Byte(at + 1) == 0xFF) ++at;  // fill bytes
    if (!in.Has(at, 2)) return false;
    const uint32_t marker = in.Byte(at + 1);
    at += 2;
    // Markers without a segment.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    // A scan or the end before any frame header: no size.
    if (marker == 0xDA || marker == 0xD9 || marker == 0x00) return false;
    if (!in.Has(at, 2)) return false;
    // The length counts its own two bytes but not the marker, so at += length lands on the next
    // marker. A length below 2 would land inside the segment.
    const uint32_t length = in.Big16(at);
    if (length < 2) return false;
    if (IsFrameHeader(marker)) {
      // Length, precision, height, width.
      if (length < 7 || !in.Has(at, 7)) return false;
      // The segment is length (2), precision (1), height (2), width (2): the height comes before
      // the width, and each is at most 65535.
      out->height = in.Big16(at + 3);
      out->width = in.Big16(at + 5);
      return true;
    }
    at += length;
  }
}

// Skips a run of data sub-blocks; false when the file ends inside it.
bool SkipSubBlocks(const Reader& in, size_t* at) {
  for (;;) {
    if (!in.Has(*at, 1)) return false;
    const uint32_t count = in.Byte(*at);
    ++*at;
    // A zero count ends the run, leaving *at just past it. A count that runs past the end leaves
    // *at beyond size, and the next Has then fails.
    if (count == 0) return true;
    *at += count;
  }
}

bool ReadGif(const Reader& in, PictureSize* out) {
  if (!in.Has(0, 13)) return false;
  int64_t width = in.Little16(6);
  int64_t height = in.Little16(8);
  // A zero screen is refused whatever the frames say.
  if (width == 0 || height == 0) {
    out->width = 0;
    out->height = 0;
    return true;
  }
  const uint32_t flags = in.Byte(10);
  size_t at = 13;
  // A global colour table takes 3 << (n + 1) bytes: low bits 7 give 768 bytes, low bits 0 give 6.
  if ((flags & 0x80) != 0) at += 3u << ((flags & 7) + 1);
  // Every frame, as far as the file goes: a decoder cannot read further.
  for (bool more = true; more && in.Has(at, 1);) {
    const uint32_t block = in.Byte(at++);
    switch (block) {
      case 0x21:  // extension: label, then data sub-blocks
        // Skips the extension's label byte.
        ++at;
        more = SkipSubBlocks(in, &at);
        break;
      case 0x2C: {  // image descriptor
        if (!in.Has(at, 9)) {
          more = false;
          break;
        }
        // A frame at left 100 with width 65535 on a 320-wide screen gives 65635. The sums of
        // 16-bit values are done in int64, and the extent can only grow.
        width = std::max<int64_t>(width, int64_t{in.Little16(at)} + in.Little16(at + 4));
        height = std::max<int64_t>(height, int64_t{in.Little16(at + 2)} + in.Little16(at + 6));
        const uint32_t frameFlags = in.Byte(at + 8);
        at += 9;
        if ((frameFlags & 0x80) != 0) at += 3u << ((frameFlags & 7) + 1);
        ++at;  // the LZW code size
        more = SkipSubBlocks(in, &at);
        break;
      }
      case 0x3B:  // trailer
        more = false;
        break;
      // An unknown block byte makes the whole size unreadable, even when frames were read before
      // it.
      default:  // no block of a GIF: what follows is not read as frames
        return false;
    }
  }
  out->width = width;
  out->height = height;
  return true;
}

bool ReadBmp(const Reader& in, PictureSize* out) {
  if (!in.Has(0, 18)) return false;
  const uint32_t infoSize = in.Little32(14);
  // The 12-byte header holds unsigned 16-bit width and height at 18 and 20.
  if (infoSize == 12) {
    if (!in.Has(18, 4)) return false;
    out->width = in.Little16(18);
    out->height = in.Little16(20);
    return true;
  }
  if (infoSize < 40 || !in.Has(18, 8)) return false;
  const auto width = static_cast<int32_t>(in.Little32(18));
  const auto height = static_cast<int32_t>(in.Little32(22));
  if (width < 0 || height == INT32_MIN) return false;
  out->width = width;
  // A height of -300 (rows stored top-down) gives 300.
  out->height = height < 0 ? -int64_t{height} : height;
  return true;
}

}  // namespace

bool ReadPictureSize(const unsigned char* bytes, size_t size, PictureSize* out) {
  *out = PictureSize();
  // out was already reset, so a null pointer gives kUnknown with a zero size.
  if (bytes == nullptr) return false;
  const Reader in(bytes, size);
  PictureSize found;
  bool read = false;
  if (in.Matches(0, "\x89PNG\r\n\x1A\n", 8)) {
    found.format = PictureFormat::kPng;
    read = ReadPng(in, &found);
  } else if (in.Matches(0, "\xFF\xD8", 2)) {
    found.format = PictureFormat::kJpeg;
    read = ReadJpeg(in, &found);
  } else if (in.Matches(0, "GIF87a", 6) || in.Matches(0, "GIF89a", 6)) {
    found.format = PictureFormat::kGif;
    read = ReadGif(in, &found);
  } else if (in.Matches(0, "BM", 2)) {
    found.format = PictureFormat::kBmp;
    read = ReadBmp(in, &found);
  }
  // On failure the width and height stay 0 from the reset above, and only the format is reported.
  if (read) {
    *out = found;
  } else {
    out->format = found.format;
  }
  return read;
}

const char* PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return "png";
    case PictureFormat::kJpeg:
      return "jpeg";
    case PictureFormat::kGif:
      return "gif";
    case PictureFormat::kBmp:
      return "bmp";
    // Also covers kUnknown.
    default:
      return "unknown";
  }
}

}  // namespace ui
