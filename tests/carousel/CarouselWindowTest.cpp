// The main window's side of the carousel and the banner thread: the banner
// thread against a local HTTPS banner service (no display needed), and the
// running page's pages, ticks and rebuild from banners (under $DISPLAY).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CAnima/CAnima.h"
#include "CarouselSupport.h"
#include "Common/FlowMessages.h"
#include "Common/install_ui_mainwnd.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "support/PictureBytes.h"
#include "support/TrustedDownloadFixture.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/Messages.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/gtk/PixbufDecoder.h"

namespace {

constexpr char kListPath[] = "/api/v1/banners";

class BannerWindowTest : public testing_support::TrustedDownloadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(carousel_test::UseProgramPackage());
    TrustedDownloadTest::SetUp();
    env_.SetEnv("HOME", env_.Root() + "/home");
    std::filesystem::create_directories(env_.Root() + "/program");
    platform::SetModuleFilePathForTesting(
        platform::FromUtf8(env_.Root() + "/program/lumaclear_setup_7f.exe"));
    std::string base = server_->Url("");
    if (!base.empty() && base.back() == '/') base.pop_back();
    PointServices("banner=" + base + "\n");
    CSingleUserLog::GetInstance()->InitLogPath(L"lumaclear_setup");
    InstallUIMainWnd::ResetBannerThreadForTesting();
    window_ = std::make_unique<InstallUIMainWnd>();
    window_->SetWorkerStarterForTesting([](size_t) {});
    window_->SetMessageBoxForTesting([](EnumMsgType, const std::wstring&) { return 1; });
    window_->SetBannerPauseForTesting([](uint32_t) {});
    window_->SetFlowMessageSinkForTesting(
        [this](uint32_t message, uintptr_t) { messages_.push_back(message); });
  }

  void TearDown() override {
    window_.reset();
    InstallUIMainWnd::ResetBannerThreadForTesting();
    platform::SetModuleFilePathForTesting(std::wstring());
    TrustedDownloadTest::TearDown();
  }

  // Serves count banners (the skin's frames in reverse order) and their list.
  void ServeBanners(int count) {
    std::string list = "[";
    for (int sort = 1; sort <= count; ++sort) {
      const std::wstring frame = L"skin\\anima\\" + std::to_wstring(4 - sort) + L".png";
      const std::string url =
          Serve(carousel_test::PackageBytes(frame), "/pics/" + std::to_string(sort) + ".png");
      list += std::string(sort > 1 ? "," : "") + R"({"banner_url":")" + url + R"(","sort":)" +
              std::to_string(sort) + "}";
    }
    server_->AddFile(kListPath, localserver::Content::Text(list + "]"));
  }

  // Serves a list of a good picture (sort 1, of colour rgb), a PNG whose
  // header declares 20000 x 20000 (sort 2) and a 50 MiB picture (sort 3).
  std::string ServeGoodAndBadBanners(uint32_t rgb) {
    const std::string good = testing_support::SolidPng(650, 300, rgb);
    std::string huge = testing_support::SolidPng(650, 300, 0x000000);
    huge.resize(size_t{50} << 20, '\0');
    const std::string urls[] = {
        Serve(good, "/pics/good.png"),
        Serve(testing_support::PngDeclaring(20000, 20000), "/pics/declared.png"),
        Serve(huge, "/pics/huge.png")};
    std::string list = "[";
    for (int sort = 1; sort <= 3; ++sort) {
      list += std::string(sort > 1 ? "," : "") + R"({"banner_url":")" + urls[sort - 1] +
              R"(","sort":)" + std::to_string(sort) + "}";
    }
    server_->AddFile(kListPath, localserver::Content::Text(list + "]"));
    return good;
  }

  std::string WorkFile(const std::string& name) const {
    return platform::ToUtf8(CSingleUserLog::GetInstance()->GetWorkFolder()) + "/" + name;
  }

  std::unique_ptr<InstallUIMainWnd> window_;
  std::vector<uint32_t> messages_;
};

TEST_F(BannerWindowTest, StoredBannersPostOneReadyMessage) {
  ServeBanners(3);
  InstallUIMainWnd::GetCbsBanner(window_.get());
  EXPECT_EQ(messages_, (std::vector<uint32_t>{WM_BANNERS_READY}));
  EXPECT_EQ(window_->StoredBannerSorts(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(std::filesystem::exists(WorkFile("3.png")));
  // The request names the product's parent id and a signature.
  const auto requests = server_->Server().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().Path(), kListPath);
  EXPECT_NE(requests.front().Query().find("parent_pid=2739&"), std::string::npos);
  EXPECT_NE(requests.front().Query().find("&verify="), std::string::npos);
}

TEST_F(BannerWindowTest, AnEmptyListPostsNothingAndTheThreadRunsOncePerProcess) {
  server_->AddFile(kListPath, localserver::Content::Text("[]"));
  InstallUIMainWnd::GetCbsBanner(window_.get());
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(window_->StoredBannerSorts().empty());
  // A second start (a retried installation) asks nobody.
  ServeBanners(3);
  const size_t asked = server_->Server().Requests().size();
  InstallUIMainWnd::GetCbsBanner(window_.get());
  EXPECT_EQ(server_->Server().Requests().size(), asked);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BannerWindowTest, PicturesOverTheBoundsAreSkippedAndTheRestAreReady) {
  ServeGoodAndBadBanners(0x3366CC);
  InstallUIMainWnd::GetCbsBanner(window_.get());
  EXPECT_EQ(messages_, (std::vector<uint32_t>{WM_BANNERS_READY}));
  EXPECT_EQ(window_->StoredBannerSorts(), (std::vector<int>{1}));
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban skipped: "), 2u);
  EXPECT_FALSE(std::filesystem::exists(WorkFile("2.png")));
  EXPECT_FALSE(std::filesystem::exists(WorkFile("3.png")));
}

// An error on the banner thread (here: its pause between two requests
// throws) ends that thread's work without banners; the window and the
// process go on.
TEST_F(BannerWindowTest, AnErrorOnTheBannerThreadEndsOnlyItsWork) {
  server_->Stop();
  window_->SetBannerPauseForTesting([](uint32_t) { throw std::runtime_error("pause broke"); });
  ASSERT_TRUE(window_->StartBannerThread());
  ASSERT_TRUE(window_->ThreadSlot(InstallUIMainWnd::kBannerThreadSlot).Wait(30000));
  EXPECT_TRUE(
      log_.Contains(" banner thread: uncaught exception: std::runtime_error (pause broke)"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(window_->StoredBannerSorts().empty());
  EXPECT_FALSE(window_->BannersReady());
  EXPECT_TRUE(window_->WaitForAllThreadExit(1000));
}

// The running page's carousel needs the window's start-up (frame count and
// page indicators), which runs only with a native window.
class CarouselWindowTest : public BannerWindowTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    BannerWindowTest::SetUp();
    ASSERT_TRUE(window_->Create(nullptr, L"Vornik Lumaclear", ui::kStylePopup, 0, 0, 0, 650, 560));
    window_->SetCurrentLanguage(LangEnglish);
    ASSERT_EQ(window_->CarouselFrameCount(), 3);
    ASSERT_EQ(window_->PageIndicators().size(), 3u);
  }

  std::wstring Shown() const { return window_->FindControl(L"image_play")->GetBkImage().file; }
  int Checked() const {
    const auto& indicators = window_->PageIndicators();
    for (size_t i = 0; i < indicators.size(); ++i) {
      if (indicators[i]->IsSelected()) return static_cast<int>(i) + 1;
    }
    return 0;
  }
  // The 25 step ticks of a slide; the number of them that showed a new picture.
  int FinishSlide() {
    int changes = 0;
    for (int tick = 0; tick < 25; ++tick) {
      const std::wstring before = Shown();
      window_->OnCarouselTick();
      if (Shown() != before) ++changes;
    }
    return changes;
  }
};

TEST_F(CarouselWindowTest, TicksRunThroughThePagesAndSlidesEndOnTheirTargets) {
  window_->StartCarousel();
  EXPECT_EQ(window_->CarouselPage(), 1);
  EXPECT_EQ(Checked(), 1);
  EXPECT_EQ(Shown(), L"FirstFrame");
  const struct {
    int page;
    const wchar_t* last;
  } rows[] = {{2, L"Merge0102.png25"}, {3, L"Merge0203.png25"}, {1, L"Merge0103.png00"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    // The page tick checks the next indicator, whose handler starts the slide.
    window_->OnCarouselTick();
    EXPECT_EQ(window_->CarouselPage(), row.page);
    EXPECT_EQ(Checked(), row.page);
    // 25 steps, one per 50 ms tick; the first shows at the next tick.
    EXPECT_EQ(FinishSlide(), 25);
    EXPECT_EQ(Shown(), row.last);
  }
}

TEST_F(CarouselWindowTest, ACheckedIndicatorMovesStraightToItsPage) {
  window_->StartCarousel();
  window_->PageIndicators()[2]->Select(true, true);
  EXPECT_EQ(window_->CarouselPage(), 3);
  FinishSlide();
  EXPECT_EQ(Shown(), L"Merge0103.png25");
  // Checking the shown page again starts no slide.
  window_->PageIndicators()[2]->Select(true, true);
  window_->OnCarouselTick();
  EXPECT_EQ(window_->CarouselPage(), 1);
}

TEST_F(CarouselWindowTest, BannersRebuildTheCarouselAndTheShownPageStaysVisible) {
  ServeBanners(3);
  window_->StartCarousel();
  const ui::Bitmap skinFirst = *window_->GetImageStore().Get(L"FirstFrame");
  window_->PageIndicators()[1]->Select(true, true);
  FinishSlide();
  InstallUIMainWnd::GetCbsBanner(window_.get());
  ASSERT_EQ(messages_, (std::vector<uint32_t>{WM_BANNERS_READY}));
  window_->OnBannersReady();
  EXPECT_TRUE(window_->BannersReady());
  // Banner 1 is the skin's third frame: the first frame changed.
  const ui::BitmapPtr first = window_->GetImageStore().Get(L"FirstFrame");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->pixels, skinFirst.pixels);
  // Page 2 is on show; its picture exists again after the release.
  EXPECT_EQ(window_->CarouselPage(), 2);
  EXPECT_TRUE(window_->GetImageStore().Has(Shown()));
}

TEST_F(CarouselWindowTest, BannersBeforeTheCarouselAreUsedWhenItStarts) {
  ServeBanners(3);
  InstallUIMainWnd::GetCbsBanner(window_.get());
  window_->OnBannersReady();
  window_->StartCarousel();
  EXPECT_EQ(Shown(), L"FirstFrame");
  EXPECT_TRUE(log_.Contains(" AnimaInit: " + WorkFile("") + ", .png"));
}

// The banner thread decodes each picture once; the UI thread takes the
// decoded pictures and decodes none of them again (nor reads their files).
// Refused pictures leave the skin's frames in their places, and the carousel
// runs through all its pages.
TEST_F(CarouselWindowTest, TheCarouselRunsWithTheGoodPicturesDecodedOffTheUiThread) {
  const std::string good = ServeGoodAndBadBanners(0x3366CC);
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, std::string>> decoded;
  ui::SetImageDecoder(
      [&](const std::vector<unsigned char>& bytes, const char* format, ui::Bitmap* out) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          decoded.emplace_back(std::this_thread::get_id(), std::string(bytes.begin(), bytes.end()));
        }
        return ui::DecodeWithPixbuf(bytes, format, out);
      });
  window_->StartCarousel();
  const ui::Bitmap skinMerge = *window_->GetImageStore().Get(L"Merge0102.png");
  ASSERT_TRUE(window_->StartBannerThread());
  ASSERT_TRUE(window_->ThreadSlot(InstallUIMainWnd::kBannerThreadSlot).Wait(60000));
  ASSERT_EQ(messages_, (std::vector<uint32_t>{WM_BANNERS_READY}));
  // The UI thread could not read the file even if it tried.
  std::filesystem::remove(WorkFile("1.png"));
  window_->OnBannersReady();
  ui::SetImageDecoder(ui::DecodeWithPixbuf);

  size_t onBannerThread = 0;
  for (const auto& call : decoded) {
    if (call.second != good) continue;
    EXPECT_NE(call.first, std::this_thread::get_id()) << "a banner decoded on the UI thread";
    ++onBannerThread;
  }
  EXPECT_EQ(onBannerThread, 1u);
  // Frame 1 is the banner; frames 2 and 3 are the skin's.
  const ui::BitmapPtr first = window_->GetImageStore().Get(L"FirstFrame");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->At(5, 295), 0xFF3366CCu);
  EXPECT_TRUE(log_.Contains(" AnimaInit, use default: 2"));
  EXPECT_TRUE(log_.Contains(" AnimaInit, use default: 3"));
  const ui::BitmapPtr merge = window_->GetImageStore().Get(L"Merge0102.png");
  ASSERT_NE(merge, nullptr);
  // Below the captions the skin's second frame is as it was.
  EXPECT_EQ(merge->At(CAnima::kFrameWidth + 5, 295), skinMerge.At(CAnima::kFrameWidth + 5, 295));
  EXPECT_NE(merge->At(5, 295), skinMerge.At(5, 295));
  // The pages go round: 2, 3, and back to 1, each slide ending on its page.
  const struct {
    int page;
    const wchar_t* last;
  } rows[] = {{2, L"Merge0102.png25"}, {3, L"Merge0203.png25"}, {1, L"Merge0103.png00"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    window_->OnCarouselTick();
    EXPECT_EQ(window_->CarouselPage(), row.page);
    EXPECT_EQ(FinishSlide(), 25);
    EXPECT_EQ(Shown(), row.last);
  }
  EXPECT_EQ(window_->GetImageStore().Get(L"Merge0103.png00")->At(5, 295), 0xFF3366CCu);
}

}  // namespace
