// Picture files made byte by byte for the tests of picture bounds: real
// pictures of any size, and small files whose headers declare sizes their
// data does not have.
#pragma once
#include <cstdint>
#include <string>

namespace testing_support {

// A complete 8-bit RGB PNG of width x height pixels, all of colour rgb
// (0xRRGGBB), its rows deflated (a 4096 x 4096 picture is a few tens of KiB).
std::string SolidPng(uint32_t width, uint32_t height, uint32_t rgb);
// A small PNG whose header (IHDR) declares width x height pixels, with the
// data of one row only: a decoder that trusts the header allocates for the
// whole declared picture first.
std::string PngDeclaring(uint32_t width, uint32_t height);
// A small baseline JPEG whose frame header declares width x height.
std::string JpegDeclaring(uint32_t width, uint32_t height);
// A GIF whose logical screen is screenWidth x screenHeight and whose one
// frame is frameWidth x frameHeight at (left, top).
std::string GifDeclaring(uint16_t screenWidth, uint16_t screenHeight, uint16_t left, uint16_t top,
                         uint16_t frameWidth, uint16_t frameHeight);
// A BMP (40-byte information header, 24 bits) declaring width x height
// (negative: top-down rows), with no more than one row of pixel data.
std::string BmpDeclaring(int32_t width, int32_t height);

}  // namespace testing_support
