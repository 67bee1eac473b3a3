/*
 * Builds picture files as byte strings for the picture-bounds tests. PNGs are assembled from
 * length-type-data-CRC chunks, using zlib's crc32 and a deflate stream of identical rows.
 * PngDeclaring builds a one-row PNG and then swaps in an IHDR that declares a larger size. The
 * JPEG, GIF and BMP builders write headers with the given sizes followed by very little data.
 */
#include "support/PictureBytes.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace testing_support {
namespace {

void PutBig32(uint32_t value, std::string* out) {
  // Big-endian, most significant byte first: 0x12345678 gives 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

// Writes the low 16 bits low byte first; higher bits are dropped.
void PutLittle16(uint32_t value, std::string* out) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutLittle32(uint32_t value, std::string* out) {
  // The low half comes first, which makes all four bytes little-endian.
  PutLittle16(value & 0xFFFF, out);
  PutLittle16(value >> 16, out);
}

void PutChunk(const char* type, const std::string& data, std::string* out) {
  // The length counts the data only, while the CRC covers the type and the data; an empty IEND
  // chunk is therefore 4 + 4 + 0 + 4 = 12 bytes.
  PutBig32(static_cast<uint32_t>(data.size()), out);
  const std::string typed = std::string(type, 4) + data;
  out->append(typed);
  PutBig32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                       static_cast<uInt>(typed.size()))),
           out);
}

// Deflates rows copies of row.
std::string DeflatedRows(const std::string& row, uint32_t rows) {
  // zlib needs a zeroed stream before deflateInit, so its allocator fields are null and it uses
  // its defaults.
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit");
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  // Runs rows + 1 passes: the extra pass feeds no input and finishes the stream; with rows 0 it is
  // the only pass.
  for (uint32_t y = 0; y <= rows; ++y) {
    const bool last = y == rows;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int result = Z_OK;
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  deflateEnd(&stream);
  return out;
}

// Each row is 1 + 3 * width bytes; the header's height need not equal rows, which is what
// PngDeclaring relies on.
std::string PngWithRows(uint32_t width, uint32_t height, uint32_t rows, uint32_t rgb) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBig32(width, &header);
  PutBig32(height, &header);
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  PutChunk("IHDR", header, &png);
  // Each row begins with filter byte 0, followed by the R, G and B bytes of every pixel, taken
  // from bits 16 to 23, 8 to 15 and 0 to 7 of rgb.
  std::string row(1, '\0');  // no filter
  for (uint32_t x = 0; x < width; ++x) {
    row.push_back(static_cast<char>(rgb >> 16));
    row.push_back(static_cast<char>(rgb >> 8));
    row.push_back(static_cast<char>(rgb));
  }
  PutChunk("IDAT", DeflatedRows(row, rows), &png);
  PutChunk("IEND", std::string(), &png);
  return png;
}

}  // namespace

std::string SolidPng(uint32_t width, uint32_t height, uint32_t rgb) {
  // Passing rows = height gives a complete picture.
  return PngWithRows(width, height, height, rgb);
}

std::string PngDeclaring(uint32_t width, uint32_t height) {
  // One row of at most 64 pixels: the file stays small whatever it declares.
  std::string png = PngWithRows(width < 64 ? width : 64, 1, 1, 0x808080);
  std::string header;
  PutBig32(width, &header);
  PutBig32(height, &header);
  header.append("\x08\x02\x00\x00\x00", 5);
  std::string ihdr;
  PutChunk("IHDR", header, &ihdr);
  // The IHDR chunk follows the 8-byte signature and is always 4 + 4 + 13 + 4 = 25 bytes, so the
  // replacement swaps it in place without shifting the rest of the file.
  return png.replace(8, ihdr.size(), ihdr);
}

std::string JpegDeclaring(uint32_t width, uint32_t height) {
  std::string jpeg("\xFF\xD8", 2);
  // APP0 "JFIF".
  jpeg.append("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  // SOF0: length 11, 8 bits, height, width, one component.
  jpeg.append("\xFF\xC0\x00\x0B\x08", 5);
  // Height and width are 16-bit big-endian fields; values above 65535 keep only their low 16 bits.
  jpeg.push_back(static_cast<char>(height >> 8));
  jpeg.push_back(static_cast<char>(height & 0xFF));
  jpeg.push_back(static_cast<char>(width >> 8));
  jpeg.push_back(static_cast<char>(width & 0xFF));
  jpeg.append("\x01\x01\x11\x00", 4);
  jpeg.append("\xFF\xD9", 2);
  return jpeg;
}

std::string GifDeclaring(uint16_t screenWidth, uint16_t screenHeight, uint16_t left, uint16_t top,
                         uint16_t frameWidth, uint16_t frameHeight) {
  std::string gif("GIF89a", 6);
  // GIF sizes and positions are 16-bit little-endian values.
  PutLittle16(screenWidth, &gif);
  PutLittle16(screenHeight, &gif);
  gif.append("\x80\x00\x00", 3);                      // a global colour table of two entries
  gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);          // black, white
  gif.append("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);  // graphic control extension
  gif.push_back('\x2C');
  PutLittle16(left, &gif);
  PutLittle16(top, &gif);
  PutLittle16(frameWidth, &gif);
  PutLittle16(frameHeight, &gif);
  gif.push_back('\x00');
  gif.append("\x02\x02\x44\x01\x00", 5);  // code size 2, one tiny block of data
  gif.push_back('\x3B');
  return gif;
}

std::string BmpDeclaring(int32_t width, int32_t height) {
  // Rows are padded to a multiple of 4 bytes, so width 5 gives (15 + 3) / 4 * 4 = 16; a negative
  // width counts as 0.
  const uint32_t rowBytes = (static_cast<uint32_t>(width < 0 ? 0 : width) * 3 + 3) / 4 * 4;
  // The data stops at 4096 bytes, so the file stays small whatever it declares.
  const uint32_t data = rowBytes < 4096 ? rowBytes : 4096;
  std::string bmp("BM", 2);
  // The file size is the 14-byte file header plus the 40-byte information header plus the data.
  PutLittle32(14 + 40 + data, &bmp);
  PutLittle32(0, &bmp);
  // The pixel data starts right after both headers, at offset 54.
  PutLittle32(14 + 40, &bmp);
  PutLittle32(40, &bmp);
  PutLittle32(static_cast<uint32_t>(width), &bmp);
  // A negative height keeps its two's-complement bits through the cast.
  PutLittle32(static_cast<uint32_t>(height), &bmp);
  PutLittle16(1, &bmp);   // planes
  PutLittle16(24, &bmp);  // bits per pixel
  // Six zero 32-bit fields bring the information header to 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes.
  for (int i = 0; i < 6; ++i) PutLittle32(0, &bmp);
  bmp.append(data, '\x40');
  return bmp;
}

}  // namespace testing_support
