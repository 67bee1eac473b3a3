// The demo banners of the local banner service: PNG pictures of the
// carousel's size drawn here (a colour gradient per banner with one white
// square for each of its number), so the stack needs no art of its own.
// Pure functions, any thread.
#pragma once
#include <cstdint>
#include <string>

namespace demoservices {

constexpr int kBannerWidth = 650;
constexpr int kBannerHeight = 300;
// The most banners the stack serves.
constexpr int kMostBanners = 9;

// A PNG file (8-bit RGB, uncompressed deflate blocks) of banner number
// (1..kMostBanners); other numbers get the picture of 1.
std::string BannerPng(int number);
// The banner list for count banners whose pictures lie at
// base + "/banners/<sort>.png": a JSON array, "[]" for 0.
std::string BannerList(const std::string& base, int count);

}  // namespace demoservices
