/*
 * Tests ProductConfig three ways: its static text-to-number and address-marker helpers, the values
 * it reads by name from the labels of the shipped main window's markup, and the switches it reads
 * from mv_downloader.cfg beside the program. ShippedConfig loads the program package before
 * building that markup. SwitchFile points the module path at a temporary folder so the switch file
 * is looked for there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "ProductConfig.h"
#include "platform/Paths.h"
#include "support/ProgramPackage.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/SkinPackage.h"

namespace {

using testing_support::TestEnvironment;
using testing_support::WriteFile;

// Both widths skip leading blanks, accept one sign only directly before the digits, and stop at
// the first non-digit. Values past the range clamp to that width's limits, so "5000000000" gives
// INT32_MAX but stays itself as int64.
TEST(ProductConfig, NumericConversion) {
  struct Case {
    const wchar_t* text;
    int32_t int32;
    int64_t int64;
  } cases[] = {
      {L"0", 0, 0},
      {L"", 0, 0},
      {L"abc", 0, 0},
      {L" 0", 0, 0},
      {L"  600", 600, 600},
      {L"\t42abc", 42, 42},
      {L"-17", -17, -17},
      {L"+5", 5, 5},
      {L"- 5", 0, 0},
      {L"5000000000", INT32_MAX, 5000000000LL},
      {L"-5000000000", INT32_MIN, -5000000000LL},
      {L"99999999999999999999", INT32_MAX, INT64_MAX},
      {L"-99999999999999999999", INT32_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
    EXPECT_EQ(ProductConfig::ToInt32(c.text), c.int32);
    EXPECT_EQ(ProductConfig::ToInt64(c.text), c.int64);
  }
}

// By these cases the marker is a host beginning "cdn." or "dl." right after "://", found anywhere
// in the string and matched case-sensitively, so "xcdn." and "DL." do not count.
TEST(ProductConfig, AddressMarker) {
  EXPECT_TRUE(ProductConfig::IsCdnOrServiceUrl(std::wstring(L"https://cdn.vornik.com/a.exe")));
  EXPECT_TRUE(ProductConfig::IsCdnOrServiceUrl(std::string("http://x/y?u=https://dl.z/a")));
  EXPECT_FALSE(ProductConfig::IsCdnOrServiceUrl(std::wstring(L"https://download.vornik.com/a")));
  EXPECT_FALSE(ProductConfig::IsCdnOrServiceUrl(std::string("https://DL.vornik.com/a")));
  EXPECT_FALSE(ProductConfig::IsCdnOrServiceUrl(std::string("https://xcdn.vornik.com/a")));
}

class ShippedConfig : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::UseProgramPackage());
    markup_ = ui::BuildWindowMarkup(L"InstallMainWnd.xml");
    ASSERT_NE(markup_.root, nullptr);
  }
  ui::WindowMarkup markup_;
};

TEST_F(ShippedConfig, ReadByNameFromTheMainWindow) {
  const ProductConfig config(markup_.root.get());
  EXPECT_EQ(config.Int(L"Downloader_id"), 127);
  EXPECT_EQ(config.Int(L"Site_id"), 61);
  EXPECT_EQ(config.Int(L"Language_id"), 1033);
  EXPECT_EQ(config.Text(L"Software_name"), L"Vornik Lumaclear");
  EXPECT_EQ(config.Text(L"Process_name"), L"LumaclearApp.exe");
  EXPECT_EQ(config.Int(L"Gif_duration"), 3);
  EXPECT_EQ(config.Int(L"admin_flag"), 1);
  EXPECT_EQ(config.Int(L"MainPid"), 2739);
  EXPECT_EQ(config.Int64(L"Filesize"), 0);
  EXPECT_EQ(config.InstallTimeoutSeconds(), 600u);
  EXPECT_EQ(config.Text(L"Support32System"), L"0");
  EXPECT_TRUE(config.Has(L"product_url_german"));
  EXPECT_FALSE(config.Has(L"product_url_arabic"));
  EXPECT_TRUE(ProductConfig::IsCdnOrServiceUrl(config.Text(L"Download_url")));
  EXPECT_FALSE(ProductConfig::IsCdnOrServiceUrl(config.Text(L"Extra_download_url")));
  EXPECT_EQ(config.Text(L"No_such_key"), L"");
  // A missing key reads as empty text and zero rather than failing.
  EXPECT_EQ(config.Int(L"No_such_key"), 0);
}

// The label is edited after the config is built, so the config reads the live text on each call.
// Zero, empty or unparsable text gives 242 seconds, and "4294967896" (2^32 + 600) wraps to 600 in
// 32 bits. A null root also gives 242.
TEST_F(ShippedConfig, InstallTimeoutRule) {
  ui::Control* label = ui::FindControl(markup_.root.get(), L"InstallTimeout");
  ASSERT_NE(label, nullptr);
  const ProductConfig config(markup_.root.get());
  struct Case {
    const wchar_t* text;
    uint32_t seconds;
  } cases[] = {{L"0", 242}, {L"", 242}, {L"abc", 242}, {L"600", 600}, {L"4294967896", 600}};
  for (const auto& c : cases) {
    label->SetAttribute(L"text", c.text);
    EXPECT_EQ(config.InstallTimeoutSeconds(), c.seconds) << "\"" << c.text << "\"";
  }
  EXPECT_EQ(ProductConfig(nullptr).InstallTimeoutSeconds(), 242u);
}

class SwitchFile : public testing::Test {
 protected:
  void SetUp() override {
    program_ = env_.Root() + "/program/vornik-lumaclear-setup";
    platform::SetModuleFilePathForTesting(std::filesystem::path(program_).wstring());
  }
  // Resetting to an empty path keeps later tests from finding switches in this test's folder.
  void TearDown() override { platform::SetModuleFilePathForTesting(L""); }
  void WriteSwitches(const std::string& folder, const std::string& settings) {
    WriteFile(folder + "/mv_downloader.cfg", "[Settings]\n" + settings);
  }
  TestEnvironment env_;
  std::string program_;
};

// A switch is on only when its value reads as the number one, so "01" counts and "2" does not. The
// rewritten file has no TestEnv line, so that switch is off again.
TEST_F(SwitchFile, ValueMustBeExactlyOne) {
  const std::string folder = env_.Root() + "/program";
  EXPECT_FALSE(ProductConfig::AutoRun());  // no file
  WriteSwitches(folder, "AutoRun=2\nTestEnv=1\nCrashTest=01\n");
  EXPECT_FALSE(ProductConfig::AutoRun());
  EXPECT_TRUE(ProductConfig::TestEnv());
  EXPECT_TRUE(ProductConfig::CrashTest());
  WriteSwitches(folder, "AutoRun=1\n");
  EXPECT_TRUE(ProductConfig::AutoRun());
  EXPECT_FALSE(ProductConfig::TestEnv());
}

// Only the folder of the module path is consulted, and the file is read anew on each call, so
// deleting it turns AutoRun off at once.
TEST_F(SwitchFile, OnlyBesideTheProgramAndReadEveryTime) {
  WriteSwitches(env_.Root() + "/elsewhere", "AutoRun=1\n");
  EXPECT_FALSE(ProductConfig::AutoRun());
  const std::string folder = env_.Root() + "/program";
  WriteSwitches(folder, "AutoRun=1\n");
  EXPECT_TRUE(ProductConfig::AutoRun());
  std::filesystem::remove(folder + "/mv_downloader.cfg");
  EXPECT_FALSE(ProductConfig::AutoRun());
}

}  // namespace
