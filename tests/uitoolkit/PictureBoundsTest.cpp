// Picture sizes read from headers, and the bounded decode that refuses a
// picture too large (or of size 0) before any decoder allocates for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PictureBytes.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/PictureHeader.h"
#include "uitoolkit/gtk/PixbufDecoder.h"

namespace {

using testing_support::BmpDeclaring;
using testing_support::GifDeclaring;
using testing_support::JpegDeclaring;
using testing_support::PngDeclaring;
using testing_support::SolidPng;

// Copies the characters into the byte vector that the decode calls take.
std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(PictureHeaderTest, SizesAreReadFromTheHeaderOfEachKnownFormat) {
  std::string notIhdrFirst = SolidPng(4, 4, 0x102030);
  // Offset 12 is the first chunk's type, after the 8-byte signature and the 4-byte length, so the
  // first chunk is no longer IHDR.
  notIhdrFirst.replace(12, 4, "tEXt");
  // A row that cannot be read still reports the format its leading bytes name, with width and
  // height 0.
  const struct {
    const char* name;
    std::string bytes;
    bool readable;
    ui::PictureFormat format;
    // 64 bits hold a declared 4294967295 and sums such as a GIF frame's offset plus its width.
    int64_t width;
    // A GIF's size is its screen grown to cover its frame: 65000 + 1000 = 66000 wide, and height
    // stays 100 since 9 + 10 = 19 is less; a screen of width 0 gives 0x0 whatever the frame. A
    // negative BMP height counts as its magnitude, a negative width makes the file unreadable.
    int64_t height;
  } rows[] = {
      {"png", SolidPng(650, 300, 0x336699), true, ui::PictureFormat::kPng, 650, 300},
      {"png declaring 20000 x 20000", PngDeclaring(20000, 20000), true, ui::PictureFormat::kPng,
       20000, 20000},
      {"png declaring 2^32 - 1 wide", PngDeclaring(0xFFFFFFFFu, 1), true, ui::PictureFormat::kPng,
       0xFFFFFFFFll, 1},
      {"png declaring 0 high", PngDeclaring(10, 0), true, ui::PictureFormat::kPng, 10, 0},
      {"png whose first chunk is not IHDR", notIhdrFirst, false, ui::PictureFormat::kPng, 0, 0},
      {"png cut inside IHDR", SolidPng(4, 4, 0).substr(0, 20), false, ui::PictureFormat::kPng, 0,
       0},
      {"jpeg", JpegDeclaring(5000, 100), true, ui::PictureFormat::kJpeg, 5000, 100},
      {"jpeg without a frame header", std::string("\xFF\xD8\xFF\xD9", 4), false,
       ui::PictureFormat::kJpeg, 0, 0},
      {"jpeg with bytes between segments", std::string("\xFF\xD8\x00\xFF\xC0", 5), false,
       ui::PictureFormat::kJpeg, 0, 0},
      {"gif", GifDeclaring(120, 80, 0, 0, 120, 80), true, ui::PictureFormat::kGif, 120, 80},
      {"gif frame wider than its screen", GifDeclaring(100, 100, 0, 0, 30000, 10), true,
       ui::PictureFormat::kGif, 30000, 100},
      {"gif frame far off its screen", GifDeclaring(100, 100, 65000, 9, 1000, 10), true,
       ui::PictureFormat::kGif, 66000, 100},
      {"gif of an empty screen", GifDeclaring(0, 100, 0, 0, 10, 10), true, ui::PictureFormat::kGif,
       0, 0},
      {"bmp", BmpDeclaring(4097, 2), true, ui::PictureFormat::kBmp, 4097, 2},
      {"bmp of top-down rows", BmpDeclaring(3, -5000), true, ui::PictureFormat::kBmp, 3, 5000},
      {"bmp of negative width", BmpDeclaring(-3, 5), false, ui::PictureFormat::kBmp, 0, 0},
      {"text", "this is no picture", false, ui::PictureFormat::kUnknown, 0, 0},
      {"nothing", "", false, ui::PictureFormat::kUnknown, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ui::PictureSize size;
    const auto* data = reinterpret_cast<const unsigned char*>(row.bytes.data());
    // The size is checked even when the read fails, so it must be set then too.
    EXPECT_EQ(ui::ReadPictureSize(data, row.bytes.size(), &size), row.readable);
    EXPECT_EQ(size.format, row.format);
    EXPECT_EQ(size.width, row.width);
    EXPECT_EQ(size.height, row.height);
  }
}

// Counts what reaches the decoder, then decodes with gdk-pixbuf.
class PictureBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the process-wide decoder with one that counts calls and records the format it is
    // given, then decodes as usual.
    ui::SetImageDecoder(
        [this](const std::vector<unsigned char>& bytes, const char* format, ui::Bitmap* out) {
          ++decoderCalls_;
          // A null format is logged as "(any)".
          formats_.push_back(format != nullptr ? format : "(any)");
          return ui::DecodeWithPixbuf(bytes, format, out);
        });
  }
  // Puts the plain decoder back, so no later test calls a lambda holding this destroyed fixture.
  void TearDown() override { ui::SetImageDecoder(ui::DecodeWithPixbuf); }

  int decoderCalls_ = 0;
  std::vector<std::string> formats_;
};

// The default limits are 4096 by 4096, as the reasons show; a side of 0 is refused without the
// "over" part.
TEST_F(PictureBoundsTest, PicturesOverTheLimitsOrOfSizeZeroNeverReachTheDecoder) {
  const struct {
    const char* name;
    std::string bytes;
    ui::PictureVerdict verdict;
    const char* why;
  } rows[] = {
      {"png declaring 20000 x 20000", PngDeclaring(20000, 20000), ui::PictureVerdict::kRefused,
       "png of 20000x20000 pixels, over 4096x4096"},
      {"png one pixel too wide", PngDeclaring(4097, 1), ui::PictureVerdict::kRefused,
       "png of 4097x1 pixels, over 4096x4096"},
      {"png one pixel too high", PngDeclaring(1, 4097), ui::PictureVerdict::kRefused,
       "png of 1x4097 pixels, over 4096x4096"},
      {"png of no width", PngDeclaring(0, 10), ui::PictureVerdict::kRefused, "png of 0x10 pixels"},
      {"png of no height", PngDeclaring(10, 0), ui::PictureVerdict::kRefused, "png of 10x0 pixels"},
      {"png whose size cannot be read", SolidPng(4, 4, 0).substr(0, 20),
       ui::PictureVerdict::kRefused, "png whose size cannot be read"},
      {"jpeg too wide", JpegDeclaring(5000, 100), ui::PictureVerdict::kRefused,
       "jpeg of 5000x100 pixels, over 4096x4096"},
      {"gif frame beyond its screen", GifDeclaring(100, 100, 0, 0, 30000, 10),
       ui::PictureVerdict::kRefused, "gif of 30000x100 pixels, over 4096x4096"},
      {"gif of an empty screen", GifDeclaring(0, 100, 0, 0, 10, 10), ui::PictureVerdict::kRefused,
       "gif of 0x0 pixels"},
      {"bmp too high", BmpDeclaring(10, -5000), ui::PictureVerdict::kRefused,
       "bmp of 10x5000 pixels, over 4096x4096"},
      {"no picture", "<html>busy</html>", ui::PictureVerdict::kUndecodable,
       "no picture of a format read here (png, jpeg, gif, bmp)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts non-empty, so IsEmpty below proves a refusal also clears the output.
    ui::Bitmap out(2, 2);
    std::string why;
    EXPECT_EQ(ui::DecodePictureWithin(Bytes(row.bytes), ui::PictureLimits(), &out, &why),
              row.verdict);
    EXPECT_EQ(why, row.why);
    EXPECT_TRUE(out.IsEmpty());
  }
  // Every refusal comes from the header alone: the decoder never ran.
  EXPECT_EQ(decoderCalls_, 0);
}

TEST_F(PictureBoundsTest, PicturesWithinTheLimitsAreDecodedAsTheirHeaderSays) {
  // Exactly at the limits: decoded (a few tens of KiB on disk, 64 MiB decoded).
  ui::Bitmap out;
  std::string why;
  // The limits are inclusive: a picture of exactly 4096 by 4096 is decoded.
  EXPECT_EQ(ui::DecodePictureWithin(Bytes(SolidPng(4096, 4096, 0x336699)), ui::PictureLimits(),
                                    &out, &why),
            ui::PictureVerdict::kDecoded);
  EXPECT_EQ(why, "");
  EXPECT_EQ(out.width, 4096);
  EXPECT_EQ(out.height, 4096);
  // The given colour with an opaque alpha byte on top.
  EXPECT_EQ(out.At(4095, 4095), 0xFF336699u);
  // Other limits apply as given.
  ui::PictureLimits small;
  small.maxWidth = 650;
  small.maxHeight = 300;
  // 650 by 300 fits the smaller limits; 651 wide is one pixel over.
  EXPECT_EQ(ui::DecodePictureWithin(Bytes(SolidPng(650, 300, 0x102030)), small, &out, &why),
            ui::PictureVerdict::kDecoded);
  EXPECT_EQ(ui::DecodePictureWithin(Bytes(SolidPng(651, 300, 0x102030)), small, &out, &why),
            ui::PictureVerdict::kRefused);
  // The decoder is told the format the header was read for, so it cannot
  // take the bytes for another one.
  EXPECT_EQ(formats_, (std::vector<std::string>{"png", "png"}));
  // A picture within the limits that does not decode (its data is broken:
  // IDAT follows IHDR at byte 33, its data at byte 41).
  std::string broken = SolidPng(10, 10, 0x102030);
  // Overwrites 8 bytes of the image data while the header stays whole, so the size reads within
  // limits and the failure comes from the decoder.
  for (size_t i = 41; i < 49; ++i) broken[i] = '\x5A';
  EXPECT_EQ(ui::DecodePictureWithin(Bytes(broken), ui::PictureLimits(), &out, &why),
            ui::PictureVerdict::kUndecodable);
  EXPECT_EQ(why, "png that does not decode");
  EXPECT_TRUE(out.IsEmpty());
}

TEST(PixbufDecoderTest, AFormatNamedIsTheOnlyOneTried) {
  const std::vector<unsigned char> png = Bytes(SolidPng(3, 2, 0xFF0000));
  ui::Bitmap out;
  // With a format named, only that loader is tried, so the same PNG fails as "jpeg" and as an
  // unknown name; null lets the decoder detect it.
  EXPECT_TRUE(ui::DecodeWithPixbuf(png, "png", &out));
  EXPECT_EQ(out.width, 3);
  EXPECT_FALSE(ui::DecodeWithPixbuf(png, "jpeg", &out));
  EXPECT_FALSE(ui::DecodeWithPixbuf(png, "no-such-format", &out));
  EXPECT_TRUE(ui::DecodeWithPixbuf(png, nullptr, &out));
}

}  // namespace
