/*
 * Draws the demo banners as PNG files by hand and writes the JSON list that points at them.
 * BannerPng lays out raw RGB scanlines and wraps them in a zlib stream of stored deflate blocks.
 * It frames that stream in IHDR, IDAT and IEND chunks, each carrying the CRC-32 PNG requires over
 * its type and data.
 */
#include "BannerPictures.h"

#include <algorithm>
#include <array>
#include <vector>

namespace demoservices {
namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

uint32_t Crc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = CrcTable()[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutBigEndian(uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void PutChunk(const char* type, const std::string& data, std::string* out) {
  // The length counts only the data, while the CRC after it covers type and data together.
  PutBigEndian(static_cast<uint32_t>(data.size()), out);
  const std::string typed = std::string(type, 4) + data;
  out->append(typed);
  PutBigEndian(Crc(typed), out);
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& raw) {
  // Stored blocks hold at most 65535 bytes. A banner's 300 rows of 1951 bytes make 585300 bytes,
  // so eight full blocks and a last one of 61020. For empty input the do-while still emits one
  // empty final block.
  std::string out("\x78\x01", 2);
  size_t at = 0;
  do {
    const size_t length = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? '\x01' : '\x00');
    // LEN and then its ones' complement NLEN, both low byte first, unlike the big-endian chunk
    // fields.
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(~length & 0xFF));
    out.push_back(static_cast<char>((~length >> 8) & 0xFF));
    out.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes, written big-endian after the last block as zlib requires.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBigEndian((b << 16) | a, &out);
  return out;
}

// Top and bottom colours of each banner's gradient.
constexpr uint32_t kColours[kMostBanners][2] = {
    {0x3D5AFE, 0x80D8FF}, {0x00897B, 0xA7FFEB}, {0xF4511E, 0xFFD180},
    {0x8E24AA, 0xEA80FC}, {0x43A047, 0xCCFF90}, {0x1E88E5, 0xFFFFFF},
    {0x6D4C41, 0xFFCC80}, {0xD81B60, 0xFF80AB}, {0x546E7A, 0xECEFF1}};

uint8_t Mix(uint32_t top, uint32_t bottom, int shift, int y) {
  const int from = static_cast<int>((top >> shift) & 0xFFu);
  const int to = static_cast<int>((bottom >> shift) & 0xFFu);
  // Linear blend from the top colour at row 0 to the bottom one at row 299. At row 150, a channel
  // going from 0 to 255 gives 255 * 150 / 299 = 127.
  return static_cast<uint8_t>(from + (to - from) * y / (kBannerHeight - 1));
}

}  // namespace

std::string BannerPng(int number) {
  // Keeps the kColours index within its nine rows.
  if (number < 1 || number > kMostBanners) number = 1;
  const uint32_t top = kColours[number - 1][0];
  const uint32_t bottom = kColours[number - 1][1];
  std::string raw;
  raw.reserve(static_cast<size_t>(kBannerHeight) * (1 + kBannerWidth * 3));
  for (int y = 0; y < kBannerHeight; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < kBannerWidth; ++x) {
      // number white squares of 30 pixels in a row, low in the picture.
      const int square = (x - 40) / 50;
      // The x >= 40 test is needed because division truncates toward zero: for x from 0 to 39, (x
      // - 40) / 50 is 0 and would pass the square test. For number 3 the white columns are 40-69,
      // 90-119 and 140-169, in rows 200-229.
      const bool white = y >= 200 && y < 230 && x >= 40 && square < number && (x - 40) % 50 < 30;
      raw.push_back(static_cast<char>(white ? 0xFF : Mix(top, bottom, 16, y)));
      raw.push_back(static_cast<char>(white ? 0xFF : Mix(top, bottom, 8, y)));
      raw.push_back(static_cast<char>(white ? 0xFF : Mix(top, bottom, 0, y)));
    }
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(kBannerWidth, &header);
  PutBigEndian(kBannerHeight, &header);
  header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  PutChunk("IHDR", header, &png);
  PutChunk("IDAT", StoredZlib(raw), &png);
  PutChunk("IEND", std::string(), &png);
  return png;
}

std::string BannerList(const std::string& base, int count) {
  std::string list = "[";
  // With count 2 and base B the list names B/banners/1.png and B/banners/2.png with sort 1 and 2;
  // a count below 1 gives "[]".
  for (int sort = 1; sort <= count; ++sort) {
    if (sort > 1) list += ",";
    list += "{\"banner_url\":\"" + base + "/banners/" + std::to_string(sort) +
            ".png\",\"jump_url\":\"https://www.vornik.com/\",\"prompt\":\"Demo banner " +
            std::to_string(sort) + "\",\"sort\":" + std::to_string(sort) + "}";
  }
  return list + "]";
}

}  // namespace demoservices
