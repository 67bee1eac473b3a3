// The banner request's address and signature, and the duration buckets of
// the banner thread's reports.
#include <gtest/gtest.h>

#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "MD5.h"
#include "support/LogRecorder.h"
#include "support/TestEnvironment.h"

namespace {

// BannerQuery always writes the keys as lang_code, parent_pid, timestamp, then a constant type=1,
// whatever the inputs.
TEST(BannerRequest, QueryKeepsTheFixedOrderOfItsKeys) {
  EXPECT_EQ(FuntionImpl::BannerQuery("en", 127, 1765400000),
            "lang_code=en&parent_pid=127&timestamp=1765400000&type=1");
  // 64-bit seconds are written whole.
  EXPECT_EQ(FuntionImpl::BannerQuery("zh-cn", 3, 5000000000LL),
            "lang_code=zh-cn&parent_pid=3&timestamp=5000000000&type=1");
}

// Both digests are compared as lowercase hex of 32 characters, as the signature must be written in
// the address.
TEST(BannerRequest, SignatureIsTheDigestOfQueryAndSaltWithoutSeparator) {
  // Known digests, worked out apart from the program.
  EXPECT_EQ(FuntionImpl::BannerSignature("lang_code=en&parent_pid=127&timestamp=1765400000&type=1"),
            "1143a426d8b5fda0cfbec00798df83cf");
  EXPECT_EQ(FuntionImpl::BannerSignature("lang_code=zh-cn&parent_pid=0&timestamp=0&type=1"),
            "2213a33750517850755b679d015be0c8");
  const std::string query = "lang_code=en&parent_pid=1&timestamp=2&type=1";
  // This rules out an "&" between query and salt: the signature must differ from the digest of
  // query + "&" + salt.
  EXPECT_NE(FuntionImpl::BannerSignature(query), Md5OfText(query + "&" + FuntionImpl::kBannerSalt));
}

TEST(BannerRequest, AddressGoesToTheBannerHostWithTheSignedQuery) {
  // The services file maps the names "banner" and "banner_test" to local hosts; VORNIK_SERVICES
  // points deployment at it, and ReloadForTesting must run after SetEnv or the old table stays in
  // use.
  testing_support::TestEnvironment env;
  const std::string services = env.Root() + "/services.txt";
  testing_support::WriteFile(services,
                             "banner=https://127.0.0.1:4443\nbanner_test=https://127.0.0.1:4444\n");
  env.SetEnv("VORNIK_SERVICES", services);
  deployment::ReloadForTesting();
  testing_support::LogRecorder log;
  // The last argument picks the test host; the address is host, "/api/v1/banners?", the query,
  // then "&verify=" and its signature.
  const std::string url = FuntionImpl::BannerUrlAt(127, LangEnglish, 1765400000, false);
  EXPECT_EQ(url,
            "https://127.0.0.1:4443/api/v1/banners?lang_code=en&parent_pid=127&timestamp="
            "1765400000&type=1&verify=1143a426d8b5fda0cfbec00798df83cf");
  // The request is also logged with the " BAN: " prefix, query and signature but no host.
  EXPECT_TRUE(
      log.Contains(" BAN: lang_code=en&parent_pid=127&timestamp=1765400000&type=1&verify="
                   "1143a426d8b5fda0cfbec00798df83cf"));
  // The language's telemetry code names it.
  EXPECT_NE(FuntionImpl::BannerUrlAt(127, LangChinese, 1, false).find("lang_code=zh-cn&"),
            std::string::npos);
  // The test switch asks the test host.
  EXPECT_EQ(FuntionImpl::BannerUrlAt(127, LangEnglish, 1, true).rfind("https://127.0.0.1:4444/", 0),
            0u);
  deployment::ReloadForTesting();
}

TEST(BannerRequest, AddressNowCarriesTheCurrentTime) {
  const std::string url = FuntionImpl::GetBannerPicUrl(127, LangEnglish);
  const size_t at = url.find("&timestamp=");
  ASSERT_NE(at, std::string::npos);
  // "&timestamp=" is 11 characters, so the substring starts at the digits, and stoll stops at the
  // next "&".
  const long long seconds = std::stoll(url.substr(at + 11));
  const long long now = static_cast<long long>(std::time(nullptr));
  // Five seconds of slack covers the clock moving between building the address and reading time().
  EXPECT_LE(std::llabs(now - seconds), 5);
}

// Buckets are three seconds wide and include their start: 7 falls in [6~9] since 7 / 3 = 2 and 2 *
// 3 = 6; 3 opens the next bucket, negatives go to the first, and values past 32 bits stay whole.
TEST(BannerRequest, DurationBuckets) {
  const struct {
    int64_t seconds;
    const char* bucket;
  } rows[] = {{0, "[0~3]s"},
              {2, "[0~3]s"},
              {3, "[3~6]s"},
              {7, "[6~9]s"},
              {9, "[9~12]s"},
              {-4, "[0~3]s"},
              {3000000000LL, "[3000000000~3000000003]s"}};
  for (const auto& row : rows) {
    EXPECT_EQ(FuntionImpl::DurationBucket(row.seconds), row.bucket) << row.seconds;
  }
}

}  // namespace
