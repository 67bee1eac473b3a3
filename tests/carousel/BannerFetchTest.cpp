// The banner fetch against a local HTTPS banner service: which replies give
// banners, which end without any, and what is stored and told.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CAnima/BannerFetch.h"
#include "CAnima/CAnima.h"
#include "CarouselSupport.h"
#include "platform/Encoding.h"
#include "support/PictureBytes.h"
#include "support/TrustedDownloadFixture.h"

namespace {

// Path at which every test serves the banner list reply.
constexpr char kListPath[] = "/api/v1/banners";

// Fixture around FetchBanners. Its hooks record pauses, stored records and ready calls in members
// for the tests to check. The tests also use the base class's local server, the work folder env_,
// log_ and report_.
class BannerFetchTest : public testing_support::TrustedDownloadTest {
 protected:
  void SetUp() override {
    // The program package must be usable before the base set-up runs, and the picture read from it
    // must not be empty.
    ASSERT_TRUE(carousel_test::UseProgramPackage());
    TrustedDownloadTest::SetUp();
    picture_ = carousel_test::PackageBytes(L"skin\\anima\\2.png");
    ASSERT_FALSE(picture_.empty());
    // Pauses are only recorded, never waited, so retry tests run without delay. Records are kept
    // by sort, so a second record with the same sort replaces the first.
    hooks_.pause = [this](uint32_t ms) { pauses_.push_back(ms); };
    hooks_.store = [this](const BannerRecord& record) { stored_[record.sort] = record; };
    hooks_.ready = [this] { ++readyCount_; };
    hooks_.supervision.stallLimitMs = 3000;
    hooks_.supervision.networkDownPauseMs = 0;
  }

  // Serves the list reply and returns the request address.
  std::string ServeList(const std::string& reply) {
    server_->AddFile(kListPath, localserver::Content::Text(reply));
    // The request address adds a query, while the server answers on the bare path.
    return server_->Url(std::string(kListPath) + "?lang_code=en&type=1");
  }

  BannerOutcome Fetch(const std::string& url) {
    return FetchBanners(url, platform::FromUtf8(env_.Drive()), hooks_);
  }

  // A list element.
  static std::string Element(const std::string& url, int sort) {
    return R"({"banner_url":")" + url + R"(","sort":)" + std::to_string(sort) + "}";
  }

  // Body bytes the server sent for path.
  int64_t BodyBytesFor(const std::string& path) {
    // Waits, bounded by 5000, for the exchanges counted so far, then adds up the body bytes sent
    // for requests to path. Exchanges without a body add nothing.
    server_->WaitForExchanges(server_->Exchanges().size(), 5000);
    int64_t bytes = 0;
    for (const localserver::Exchange& exchange : server_->Exchanges()) {
      if (exchange.request.Path() == path && exchange.bodyBytes > 0) bytes += exchange.bodyBytes;
    }
    return bytes;
  }

  std::string picture_;
  BannerFetchHooks hooks_;
  std::vector<uint32_t> pauses_;
  std::map<int, BannerRecord> stored_;
  int readyCount_ = 0;
};

TEST_F(BannerFetchTest, RepliesWithoutABannerListEndWithoutBanners) {
  // Each row is a reply that must end with its outcome, without a ready call or a stored record.
  // Bad elements inside an array give kPictureFailed rather than a list outcome, and a code given
  // as text counts as rejected.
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
    // Only the log is cleared per row. stored_ and readyCount_ carry over, which holds because
    // every row expects them still empty.
    log_.Clear();
    EXPECT_EQ(Fetch(ServeList(row.reply)), row.outcome);
    EXPECT_EQ(readyCount_, 0);
    EXPECT_TRUE(stored_.empty());
  }
}

TEST_F(BannerFetchTest, RejectedCodeIsLoggedWithTheReply) {
  const std::string reply = R"({"code":500,"msg":"down"})";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kCodeRejected);
  // The log line carries the reply word for word after the fixed text.
  EXPECT_TRUE(log_.Contains(" Get Cbs Ban fail: " + reply));
}

TEST_F(BannerFetchTest, AnArrayHoldingCodeIsReadAsAList) {
  const std::string url = Serve(picture_, "/pics/1.png");
  // A "code" member inside an array element does not turn the reply into an object reply.
  const std::string reply = R"([{"banner_url":")" + url + R"(","sort":1,"code":7}])";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kReady);
  EXPECT_EQ(readyCount_, 1);
}

TEST_F(BannerFetchTest, NoReplyIsAskedThreeTimesWithPausesBetween) {
  // With the server stopped, the list is asked for three times. There are two pauses of 100
  // between the tries and none after the last. Each try is logged once and reported once.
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
  // Files are named by sort in the work folder: sort 1 goes to "/1.png".
  EXPECT_EQ(stored_[1].localPath, platform::FromUtf8(env_.Drive() + "/1.png"));
  EXPECT_EQ(stored_[2].prompt, L"Zwei \u00fc");
  EXPECT_EQ(stored_[1].jumpUrl, L"https://x/1");
  EXPECT_EQ(testing_support::ReadFile(env_.Drive() + "/2.png"),
            carousel_test::PackageBytes(L"skin\\anima\\3.png"));
  EXPECT_TRUE(log_.Contains(" Get Banner success"));
  EXPECT_EQ(report_.FunnelCount("DownloadCarouselImagesTime"), 2u);
  // At least one of the reports falls in the "[0~3]s" band.
  EXPECT_GE(report_.FunnelsWith("[0~3]s"), 1u);
}

TEST_F(BannerFetchTest, APictureThatDoesNotLoadIsTriedThreeTimesThenFails) {
  const std::string good = Serve(picture_, "/pics/good.png");
  const std::string bad = Serve("this is no picture", "/pics/bad.png");
  // The good picture comes first and the bad one second. Log lines name the bad one as 1/2, its
  // index counted from zero out of two.
  const std::string reply =
      R"([{"banner_url":")" + good + R"(","sort":1},{"banner_url":")" + bad + R"(","sort":2}])";
  EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kPictureFailed);
  // The bad picture is tried three times, and each try logs one failure line and one download
  // line.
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
    // The extension comes from the final dot of the last path segment, with query and fragment
    // dropped and case kept. None is given for a slash after the dot, no path, a trailing dot, an
    // over-long extension or an encoded slash.
    EXPECT_EQ(BannerPictureExtension(row.url), row.extension) << row.url;
  }
}

// A picture 50 MiB long: a real PNG header, then filler.
std::string FiftyMebibytePicture() {
  // A valid 650 by 300 PNG padded with zero bytes to 50 << 20 = 52428800 bytes. Its header still
  // reads, while its length breaks the byte bound.
  std::string bytes = testing_support::SolidPng(650, 300, 0x203040);
  bytes.resize(size_t{50} << 20, '\0');
  return bytes;
}

// Each row puts a picture that breaks a bound between two good ones: it is
// skipped with a line that says why, its file is gone, and the list is
// ready with the other two, decoded once here and cut to the frame.
TEST_F(BannerFetchTest, APictureOverABoundIsSkippedAndTheOthersAreReady) {
  // Each row holds the bad bytes and the reason its skipped line must show. A BMP declared with
  // height -5000 is reported as 5000 high. The 20000 by 20000 PNG is refused from its header,
  // though the file is small.
  const struct {
    const char* name;
    std::string bytes;
    std::string why;
  } rows[] = {
      {"a PNG header declaring 20000 x 20000 (a small file)",
       testing_support::PngDeclaring(20000, 20000), "png of 20000x20000 pixels, over 4096x4096"},
      {"a PNG of no width", testing_support::PngDeclaring(0, 300), "png of 0x300 pixels"},
      {"a 50 MiB picture", FiftyMebibytePicture(), "longer than 4194304 bytes"},
      {"a JPEG too wide", testing_support::JpegDeclaring(8000, 300),
       "jpeg of 8000x300 pixels, over 4096x4096"},
      {"a GIF frame far beyond its screen",
       testing_support::GifDeclaring(650, 300, 0, 0, 30000, 300),
       "gif of 30000x300 pixels, over 4096x4096"},
      {"a BMP too high", testing_support::BmpDeclaring(650, -5000),
       "bmp of 650x5000 pixels, over 4096x4096"},
  };
  // number gives each row its own paths: the third row, the 50 MiB picture, is served at
  // "/pics/3b.png", which the check after the loop reads.
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ++number;
    log_.Clear();
    stored_.clear();
    // Log, records and ready count are reset so each row is judged alone.
    readyCount_ = 0;
    // New content, new paths (the engine keeps lengths by address).
    const std::string prefix = "/pics/" + std::to_string(number);
    // The first picture is 800 by 400, larger than the frame, so its stored picture must be cut to
    // kFrameWidth by kFrameHeight.
    const std::string first =
        Serve(testing_support::SolidPng(800, 400, 0x112233), prefix + "a.png");
    const std::string bad = Serve(row.bytes, prefix + "b.png");
    const std::string third = Serve(testing_support::SolidPng(100, 50, 0x445566), prefix + "c.png");
    const std::string reply =
        "[" + Element(first, 1) + "," + Element(bad, 2) + "," + Element(third, 3) + "]";
    EXPECT_EQ(Fetch(ServeList(reply)), BannerOutcome::kReady);
    EXPECT_EQ(readyCount_, 1);
    EXPECT_TRUE(log_.Contains(" Get Cbs Ban skipped: 1/3, " + row.why))
        << testing::PrintToString(log_.Lines());
    // Refused at once: one try only.
    EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban4: 1/3, "), 1u);
    // The refused picture leaves no file under its sort number.
    EXPECT_FALSE(std::filesystem::exists(env_.Drive() + "/2.png"));
    ASSERT_EQ(stored_.size(), 2u);
    ASSERT_EQ(stored_.count(2), 0u);
    // Decoded here; what the carousel shows of the first is its frame.
    ASSERT_NE(stored_[1].picture, nullptr);
    EXPECT_EQ(stored_[1].picture->width, CAnima::kFrameWidth);
    EXPECT_EQ(stored_[1].picture->height, CAnima::kFrameHeight);
    // The pixel at (649, 299) lies inside the cut frame and holds the fill colour with full alpha.
    EXPECT_EQ(stored_[1].picture->At(649, 299), 0xFF112233u);
    ASSERT_NE(stored_[3].picture, nullptr);
    EXPECT_EQ(stored_[3].picture->width, 100);
    EXPECT_TRUE(log_.Contains(" Get Banner success"));
    // Only the 50 MiB row is over kMostBannerPictureBytes, so only that row must log the refusal
    // naming the remote length.
    if (row.bytes.size() > static_cast<size_t>(kMostBannerPictureBytes)) {
      EXPECT_TRUE(log_.Contains(" [Error]: the remote file has " +
                                std::to_string(row.bytes.size()) +
                                " bytes, over the limit of 4194304: not downloaded"));
    }
  }
  // The 50 MiB picture was refused from its length: none of its body came.
  EXPECT_EQ(BodyBytesFor("/pics/3b.png"), 0);
}

TEST_F(BannerFetchTest, AListWhosePicturesAreAllRefusedShowsNothing) {
  // Both pictures break a bound, one by length and one by declared size. The list therefore ends
  // as kAllRefused, with two skipped lines and no success line.
  const std::string big = Serve(FiftyMebibytePicture(), "/pics/big.png");
  const std::string declared = Serve(testing_support::PngDeclaring(20000, 20000), "/pics/d.png");
  EXPECT_EQ(Fetch(ServeList("[" + Element(big, 1) + "," + Element(declared, 2) + "]")),
            BannerOutcome::kAllRefused);
  EXPECT_EQ(readyCount_, 0);
  EXPECT_TRUE(stored_.empty());
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban skipped: "), 2u);
  EXPECT_FALSE(log_.Contains(" Get Banner success"));
}

TEST_F(BannerFetchTest, AListOfTenThousandEntriesUsesItsFirstTen) {
  // All entries share one served picture, so every download gets the same bytes.
  const std::string picture = Serve(testing_support::SolidPng(650, 300, 0x336699), "/pics/p.png");
  std::string reply = "[";
  for (int sort = 1; sort <= 10000; ++sort) {
    reply += (sort > 1 ? "," : "") + Element(picture, sort);
  }
  EXPECT_EQ(Fetch(ServeList(reply + "]")), BannerOutcome::kReady);
  EXPECT_EQ(readyCount_, 1);
  // Only sorts 1 to 10 are fetched. The test expects ten download lines, with the last counted as
  // 9/10 from zero, ten records, ten reports and no "/11.png".
  EXPECT_EQ(log_.Count(" Get Cbs Ban list: 10000 entries, only the first 10 are used"), 1u);
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban3: "), 10u);
  EXPECT_EQ(log_.CountPrefix(" Get Cbs Ban4: "), 10u);
  EXPECT_TRUE(log_.Contains(" Get Cbs Ban3: " + std::to_string(picture.size()) + ", 9/10"));
  ASSERT_EQ(stored_.size(), 10u);
  EXPECT_EQ(stored_.begin()->first, 1);
  EXPECT_EQ(stored_.rbegin()->first, 10);
  EXPECT_FALSE(std::filesystem::exists(env_.Drive() + "/11.png"));
  EXPECT_EQ(report_.FunnelCount("DownloadCarouselImagesTime"), 10u);
}

TEST_F(BannerFetchTest, PictureFilesAreReadWithinTheirBounds) {
  const std::string folder = env_.Drive();
  // Pictures written straight into the work folder are decoded with DecodeBannerPicture, without
  // any server.
  testing_support::WriteFile(folder + "/large.png",
                             testing_support::SolidPng(4096, 4096, 0x102030));
  testing_support::WriteFile(folder + "/small.png", testing_support::SolidPng(300, 200, 0x102030));
  std::string tooLong = testing_support::SolidPng(20, 20, 0x102030);
  // Shift binds before |, so the length is 4194304 | 1 = 4194305 bytes, one byte over the bound in
  // the expected reason.
  tooLong.resize(size_t{4} << 20 | 1, '\0');
  testing_support::WriteFile(folder + "/long.png", tooLong);
  const struct {
    const char* file;
    ui::PictureVerdict verdict;
    int width;
    int height;
    const char* why;
  } rows[] = {
      // At the pixel limit: decoded, and only the frame's part is kept.
      {"large.png", ui::PictureVerdict::kDecoded, 650, 300, ""},
      {"small.png", ui::PictureVerdict::kDecoded, 300, 200, ""},
      {"long.png", ui::PictureVerdict::kRefused, 0, 0, "longer than 4194304 bytes"},
      {"missing.png", ui::PictureVerdict::kUndecodable, 0, 0, "the file cannot be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    ui::Bitmap picture;
    std::string why;
    // Refused and unreadable files leave the bitmap at 0 by 0 and set why; decoded ones leave why
    // empty.
    EXPECT_EQ(DecodeBannerPicture(platform::FromUtf8(folder + "/" + row.file), &picture, &why),
              row.verdict);
    EXPECT_EQ(picture.width, row.width);
    EXPECT_EQ(picture.height, row.height);
    EXPECT_EQ(why, row.why);
  }
}

}  // namespace
