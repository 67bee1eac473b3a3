// The size of a picture, read from its header before anything decodes it, so
// that a picture too large to hold can be refused without allocating for it.
//
// Known formats, each checked the way its decoder will read it:
// - PNG: the signature and the IHDR chunk, which must come first.
// - JPEG: SOI, then the marker segments up to the first frame header
//   (SOF0..SOF15 but DHT, JPG and DAC); a scan or the end before it, or bytes
//   between segments that are no marker, make the header unreadable.
// - GIF (87a/89a): the logical screen and every image descriptor of the
//   file, walked block by block; the size is the largest extent of the screen
//   and every frame (left + width, top + height). A file cut short is read
//   as far as it goes.
// - BMP: the file header and an OS/2 (12-byte) or Windows (40 bytes or more)
//   information header; a negative height (top-down rows) counts as its
//   magnitude.
// Any other content (other formats included) has no readable size.
//
// Pure functions; any thread.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ui {

enum class PictureFormat { kUnknown, kPng, kJpeg, kGif, kBmp };

struct PictureSize {
  PictureFormat format = PictureFormat::kUnknown;
  int64_t width = 0;
  int64_t height = 0;
};

// True when bytes start as a picture of a known format whose header gives its
// size; *out then holds it (a size of 0 is possible, and is the caller's to
// refuse). False otherwise, with out->format the format whose signature the
// bytes start with (its header unreadable), or kUnknown.
bool ReadPictureSize(const unsigned char* bytes, size_t size, PictureSize* out);

// The format's name as the decoders call it ("png", "jpeg", "gif", "bmp"),
// or "unknown".
const char* PictureFormatName(PictureFormat format);

}  // namespace ui
