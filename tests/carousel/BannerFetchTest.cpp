// The banner fetch against a local HTTPS banner service: which replies give
// banners, which end without any, and what is stored and told.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "CAnima/BannerFetch.h"
#include "CarouselSupport.h"
#include "platform/Encoding.h"
#include "support/TrustedDownloadFixture.h"

namespace {

constexpr char kListPath[] = "/api/v1/banners";

class BannerFetchTest : public testing_support::TrustedDownloadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(carousel_test::UseProgramPackage());
    TrustedDownloadTest::SetUp();
    picture_ = carousel_test::PackageBytes(L"skin\\anima\\2.png");
    ASSERT_FALSE(picture_.empty());
    hooks_.pause = [this](uint32_t ms) { pauses_.push_back(ms); };
    hooks_.store = [this](const BannerRecord& record) { stored_[record.sort] = record; };
    hooks_.ready = [this] { ++readyCount_; };
    hooks_.supervision.stallLimitMs = 3000;
    hooks_.supervision.networkDownPauseMs = 0;
  }

  // Serves the list reply and returns the request address.
  std::string ServeList(const std::string& reply) {
    server_->AddFile(kListPath, localserver::Content::Text(reply));
    return server_->Url(std::string(kListPath) + "?lang_code=en&type=1");
  }

  BannerOutcome Fetch(const std::string& url) {
    return FetchBanners(url, platform::FromUtf8(env_.Drive()), hooks_);
  }

  std::string picture_;
  BannerFetchHooks hooks_;
  std::vector<uint32_t> pauses_;
  std::map<int, BannerRecord> stored_;
  int readyCount_ = 0;
};

TEST_F(BannerFetchTest, RepliesWithoutABannerListEndWithoutBanners) {
  const struct {
    const char* name;
    std::string reply;
    BannerOutcome outcome;
  } rows[] = {
      {"empty array", "[]", BannerOutcome::kEmptyList},
      {"not JSON", "<html>busy</html>", BannerOutcome::kNotJson},
      {"code 500", R"({"code":500,"msg":"down"})", BannerOutcome::kCodeRejected},
      {"code as text", R"({"code":"200"})", BannerOutcome::kCodeRejected},
      {"object with code 200", R"({"code":200,"data":[]})", BannerOutcome::kNotAList},
      {"plain object", R"({"banners":[]})", BannerOutcome::kNotAList},
      {"number", "42", BannerOutcome::kNotAList},
      {"element not an object", "[1]", BannerOutcome::kPictureFailed},
      {"empty address", R"([{"banner_url":"","sort":1}])", BannerOutcome::kPictureFailed},
      {"sort missing", R"([{"banner_url":"https://127.0.0.1:1/a.png"}])",
       BannerOutcome::kPictureFailed},
      {"sort too big", R"([{"banner_url":"https://127.0.0.1:1/a.png","sort":99999999999}])",
       BannerOutcome::kPictureFailed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    log_.Clear();
    EXPECT_EQ(Fetch(ServeList(row.reply)), row.outcome);
    EXPECT_EQ(readyCount_, 0);
    EXPECT_TRUE(stored_.empty());
  }
}

TEST_F(BannerFetchTest, RejectedCodeIsLoggedWithTheReply) {
  const std::string reply = R"({"code":500,"msg":"down"})";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kCodeRejected);
  EXPECT_TRUE(log_.Contains(" Get Cbs Ban fail: " + reply));
}

TEST_F(BannerFetchTest, AnArrayHoldingCodeIsReadAsAList) {
  const std::string url = Serve(picture_, "/pics/1.png");
  const std::string reply = R"([{"banner_url":")" + url + R"(","sort":1,"code":7}])";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kReady);
  EXPECT_EQ(readyCount_, 1);
}

TEST_F(BannerFetchTest, NoReplyIsAskedThreeTimesWithPausesBetween) {
  server_->Stop();
  EXPECT_EQ(Fetch(server_->Url(kListPath)), BannerOutcome::kNoReply);
  EXPECT_EQ(pauses_, (std::vector<uint32_t>{100, 100}));
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban1: "), 3u);
  EXPECT_EQ(report_.FunnelCount("ObtainCarouselMapTime"), 3u);
}

TEST_F(BannerFetchTest, EveryPictureStoredGivesOneReady) {
  const std::string first = Serve(picture_, "/pics/a.png");
  const std::string second =
      Serve(carousel_test::PackageBytes(L"skin\\anima\\3.png"), "/pics/b.png");
  const std::string reply = R"([{"banner_url":")" + first +
                            R"(","sort":1,"jump_url":"https://x/1","prompt":"Eins"},)"
                            R"({"banner_url":")" +
                            second + R"(","sort":2,"jump_url":"","prompt":"Zwei \u00fc"}])";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kReady);
  EXPECT_EQ(readyCount_, 1);
  ASSERT_EQ(stored_.size(), 2u);
  EXPECT_EQ(stored_[1].localPath, platform::FromUtf8(env_.Drive() + "/1.png"));
  EXPECT_EQ(stored_[2].prompt, L"Zwei \u00fc");
  EXPECT_EQ(stored_[1].jumpUrl, L"https://x/1");
  EXPECT_EQ(testing_support::ReadFile(env_.Drive() + "/2.png"),
            carousel_test::PackageBytes(L"skin\\anima\\3.png"));
  EXPECT_TRUE(log_.Contains(" Get Banner success"));
  EXPECT_EQ(report_.FunnelCount("DownloadCarouselImagesTime"), 2u);
  EXPECT_GE(report_.FunnelsWith("[0~3]s"), 1u);
}

TEST_F(BannerFetchTest, APictureThatDoesNotLoadIsTriedThreeTimesThenFails) {
  const std::string good = Serve(picture_, "/pics/good.png");
  const std::string bad = Serve("this is no picture", "/pics/bad.png");
  const std::string reply =
      R"([{"banner_url":")" + good + R"(","sort":1},{"banner_url":")" + bad + R"(","sort":2}])";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kPictureFailed);
  EXPECT_EQ(log_.Count(" Get Cbs Ban 1 Fail"), 3u);
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban4: 1/2, "), 3u);
  EXPECT_EQ(readyCount_, 0);
  // The first one is kept, but without the whole list nothing is told.
  EXPECT_EQ(stored_.size(), 1u);
}

TEST_F(BannerFetchTest, AddressesCannotSteerTheFileOutOfTheWorkFolder) {
  const struct {
    const char* url;
    const wchar_t* extension;
  } rows[] = {
      {"https://cdn.example.com/a/b/pic.png", L".png"},
      {"https://cdn.example.com/pic.JPG?v=3", L".JPG"},
      {"https://cdn.example.com/pic.png#top", L".png"},
      {"https://cdn.example.com/pic", L""},
      {"https://cdn.example.com", L""},
      {"https://cdn.example.com/x.png?../../../etc/passwd", L".png"},
      {"https://cdn.example.com/x.png/..%2f..%2fevil", L""},
      {"https://cdn.example.com/x.p/ng", L""},
      {"https://cdn.example.com/x.verylongextension", L""},
      {"https://cdn.example.com/x.", L""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(BannerPictureExtension(row.url), row.extension) << row.url;
  }
}

}  // namespace
