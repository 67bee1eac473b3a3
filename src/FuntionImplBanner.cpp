// The banner service's request: a signed query for the product's banners.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "DeploymentValues.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "MD5.h"
#include "ProductConfig.h"

namespace FuntionImpl {

// The parts are joined in fixed order without escaping, so the signed text is exactly what is
// sent: code "en", pid 42 and timestamp 100 give
// "lang_code=en&parent_pid=42&timestamp=100&type=1".
std::string BannerQuery(const std::string& languageCode, int32_t parentPid, int64_t timestamp) {
  return "lang_code=" + languageCode + "&parent_pid=" + std::to_string(parentPid) +
         "&timestamp=" + std::to_string(timestamp) + "&type=1";
}

// The salt follows the query, so any change to the query's text or field order changes the verify
// value.
std::string BannerSignature(const std::string& query) { return Md5OfText(query + kBannerSalt); }

std::string BannerUrlAt(int32_t parentPid, EnumLanguage language, int64_t timestamp, bool testEnv) {
  // The query is built once and used for the log line, the signature and the address, so all three
  // match.
  const std::string query = BannerQuery(LanguageTelemetryCode(language), parentPid, timestamp);
  const std::string verify = BannerSignature(query);
  LOG(INFO) << " BAN: " << query << "&verify=" << verify;
  const deployment::Service host =
      testEnv ? deployment::Service::kBannerTest : deployment::Service::kBanner;
  return deployment::BaseUrl(host) + "/api/v1/banners?" + query + "&verify=" + verify;
}

std::string GetBannerPicUrl(int32_t parentPid, EnumLanguage language) {
  // Whole seconds since the system clock's epoch, truncated.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return BannerUrlAt(parentPid, language, now, ProductConfig::TestEnv());
}

std::string DurationBucket(int64_t seconds) {
  // Integer division floors non-negative values to a multiple of 3: 7 gives "[6~9]s". A negative
  // value is mapped to 0 first, so -5 gives "[0~3]s".
  const int64_t low = seconds < 0 ? 0 : seconds / 3 * 3;
  char text[64];
  std::snprintf(text, sizeof text, "[%" PRId64 "~%" PRId64 "]s", low, low + 3);
  return text;
}

}  // namespace FuntionImpl
