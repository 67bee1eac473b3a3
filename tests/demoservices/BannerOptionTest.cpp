// The stack's demo banners: the --banners option, the pictures it draws and
// the list and pictures its banner service serves.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <vector>

#include "BannerPictures.h"
#include "CAnima/BannerFetch.h"
#include "DemoOptions.h"
#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "HttpsClient.h"
#include "SingleUserLog.h"
#include "StackFixture.h"
#include "platform/Encoding.h"
#include "support/RecordingWebLog.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/gtk/PixbufDecoder.h"

namespace demoservices_test {
namespace {

using demoservices::BannerPng;

// Installs the pixbuf decoder before every decode. A failed decode is recorded as a test failure,
// but the bitmap is still returned, so the caller's size assertions also catch it.
ui::Bitmap Decoded(const std::string& bytes) {
  ui::InstallPixbufDecoder();
  ui::Bitmap bitmap;
  EXPECT_TRUE(ui::DecodeImage(std::vector<unsigned char>(bytes.begin(), bytes.end()), &bitmap));
  return bitmap;
}

// The rows show that counts from 0 to 9 are accepted and 0 is used when the option is absent.
// Values above 9, negative values, words and a missing value are rejected.
TEST(BannerOptionTest, CountIsReadWithinItsRange) {
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
    int banners;
  } rows[] = {
      {{"folder"}, true, 0},
      {{"folder", "--banners", "3"}, true, 3},
      {{"folder", "--banners", "9"}, true, 9},
      {{"folder", "--banners", "0"}, true, 0},
      {{"folder", "--banners", "10"}, false, 0},
      {{"folder", "--banners", "-1"}, false, 0},
      {{"folder", "--banners", "two"}, false, 0},
      {{"folder", "--banners"}, false, 0},
  };
  for (const auto& row : rows) {
    demoservices::DemoOptions options;
    std::string error;
    // The last argument is streamed with a failure so that the failing row can be identified.
    EXPECT_EQ(demoservices::ParseDemoOptions(row.arguments, &options, &error), row.accepted)
        << row.arguments.back();
    if (row.accepted) {
      EXPECT_EQ(options.banners, row.banners);
    }
  }
  // The usage text must document the option together with its argument.
  EXPECT_NE(demoservices::DemoUsage().find("--banners N"), std::string::npos);
}

TEST(BannerOptionTest, PicturesAreCarouselSizedPngsThatDifferPerNumber) {
  const ui::Bitmap first = Decoded(BannerPng(1));
  const ui::Bitmap third = Decoded(BannerPng(3));
  ASSERT_EQ(first.width, demoservices::kBannerWidth);
  ASSERT_EQ(first.height, demoservices::kBannerHeight);
  // Different numbers must also change the background pixel at (10, 10), not only the squares.
  EXPECT_NE(first.At(10, 10), third.At(10, 10));
  // Banner 3 carries three white squares, banner 1 one.
  EXPECT_EQ(third.At(40 + 2 * 50 + 10, 215), 0xFFFFFFFFu);
  // The x coordinate 40 + 2 * 50 + 10 = 150 lands two 50-pixel steps past 40, inside the third
  // square, which only banner 3 draws.
  EXPECT_NE(first.At(40 + 2 * 50 + 10, 215), 0xFFFFFFFFu);
  // Out-of-range numbers fall back to the first picture.
  EXPECT_EQ(BannerPng(0), BannerPng(1));
  EXPECT_EQ(BannerPng(42), BannerPng(1));
}

class BannerStackTest : public StackTest {};

TEST_F(BannerStackTest, ServesTheListedPicturesOnItsOwnHost) {
  // Starting the stack with "--banners 2" means the list must hold exactly two entries.
  const ScriptRun run = Start(WritePatternInstaller(), {"--banners", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const HttpResult list = HttpsGet(
      Service("banner") + "/api/v1/banners?lang_code=en&parent_pid=2739&timestamp=1&type=1",
      CaFile());
  ASSERT_EQ(list.status, 200);
  Json::Value banners;
  Json::Reader reader;
  ASSERT_TRUE(reader.parse(list.body, banners)) << list.body;
  ASSERT_TRUE(banners.isArray());
  ASSERT_EQ(banners.size(), 2u);
  for (Json::ArrayIndex i = 0; i < banners.size(); ++i) {
    const Json::Value& banner = banners[i];
    // The sort value is the 1-based position in the list.
    EXPECT_EQ(banner["sort"].asInt(), static_cast<int>(i) + 1);
    const std::string url = banner["banner_url"].asString();
    // Calling rfind with position 0 is a prefix test, so each picture URL must start with the
    // banner service's own address.
    EXPECT_EQ(url.rfind(Service("banner"), 0), 0u) << url;
    const HttpResult picture = HttpsGet(url, CaFile());
    ASSERT_EQ(picture.status, 200) << url;
    EXPECT_EQ(picture.body, BannerPng(static_cast<int>(i) + 1));
  }
  // Only the listed pictures exist.
  EXPECT_EQ(HttpsGet(Service("banner") + "/banners/3.png", CaFile()).status, 404);
}

TEST_F(BannerStackTest, TheInstallersBannerFetchStoresTheStacksBanners) {
  const ScriptRun run = Start(WritePatternInstaller(), {"--banners", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Points the deployment values at the stack's services file, so that the installer's banner URL
  // resolves to the local banner service.
  env_.SetEnv("VORNIK_SERVICES", stack_.ServicesFile());
  deployment::ReloadForTesting();
  testing_support::RecordingWebLog report;
  CSingleUserLog::GetInstance()->SetReportObjForTesting(&report);
  ui::InstallPixbufDecoder();
  const std::string work = env_.Root() + "/work";
  std::filesystem::create_directories(work);
  std::vector<BannerRecord> stored;
  int ready = 0;
  BannerFetchHooks hooks;
  // A no-op pause lets the fetch run without waiting between steps.
  hooks.pause = [](uint32_t) {};
  hooks.store = [&stored](const BannerRecord& record) { stored.push_back(record); };
  hooks.ready = [&ready] { ++ready; };
  const BannerOutcome outcome = FetchBanners(FuntionImpl::GetBannerPicUrl(2739, LangEnglish),
                                             platform::FromUtf8(work), hooks);
  // The global report object and deployment values are restored before any assertion, so a failing
  // ASSERT cannot leave them pointing at this test's objects.
  CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
  deployment::ReloadForTesting();
  EXPECT_EQ(outcome, BannerOutcome::kReady);
  EXPECT_EQ(ready, 1);
  ASSERT_EQ(stored.size(), 3u);
  // Each stored picture is written to the work folder under its number, so 3.png must match
  // BannerPng(3).
  EXPECT_EQ(testing_support::ReadFile(work + "/3.png"), BannerPng(3));
}

}  // namespace
}  // namespace demoservices_test
