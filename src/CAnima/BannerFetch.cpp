#include "CAnima/BannerFetch.h"

#include <cctype>
#include <chrono>
#include <cstdint>

#include "CLibcurlTool.h"
#include "FuntionImpl.h"
#include "JsonText.h"
#include "Logging.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"
#include "uitoolkit/ImageStore.h"

namespace {

constexpr int kRequestAttempts = 3;
constexpr int kPictureAttempts = 3;
constexpr uint32_t kAttemptPauseMs = 100;
constexpr size_t kLongestExtension = 10;

int64_t SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
      .count();
}

void SendDuration(const char* action, const char* key, int64_t seconds) {
  CSingleUserLog::GetInstance()->AddUserLog_funnelEx("Download", action, key,
                                                     FuntionImpl::DurationBucket(seconds), false);
}

std::string MemberText(const Json::Value& element, const char* key) {
  const Json::Value& value = element[key];
  return value.isString() ? value.asString() : std::string();
}

bool DefaultImageLoads(const std::wstring& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes)) return false;
  ui::Bitmap bitmap;
  return ui::DecodeImage(std::vector<unsigned char>(bytes.begin(), bytes.end()), &bitmap);
}

// The reply after up to three attempts; empty when none gave text.
std::string RequestList(const std::string& url, const BannerFetchHooks& hooks) {
  std::string reply;
  for (int attempt = 1; attempt <= kRequestAttempts; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    CLibcurlTool tool;
    tool.setStopRequest(hooks.stop);
    const CURLcode result = tool.httpGet(url, &reply);
    SendDuration("ObtainCarouselMapTime", "CarouselMapTimeInterval", SecondsSince(start));
    LOG(INFO) << " Get Cbs Ban1: " << attempt << ", " << static_cast<int>(result) << ", "
              << url.size() << ", " << reply.size();
    if (!reply.empty() && result == CURLE_OK) return reply;
    reply.clear();
    if (platform::IsStopRequested(hooks.stop)) break;
    if (attempt < kRequestAttempts) {
      if (hooks.pause) {
        hooks.pause(kAttemptPauseMs);
      } else {
        platform::SleepUnlessStopped(kAttemptPauseMs, hooks.stop);
      }
    }
  }
  return reply;
}

// Downloads one picture (three tries); true when it is on disk and loads.
bool StorePicture(const BannerRecord& record, int index, int total, int* stored,
                  const BannerFetchHooks& hooks) {
  const CDownLoadImpl downloader(hooks.supervision, hooks.stop);
  for (int attempt = 1; attempt <= kPictureAttempts; ++attempt) {
    if (platform::IsStopRequested(hooks.stop)) return false;
    LOG(INFO) << " Get Cbs Ban4: " << index << "/" << total << ", " << attempt << "/3";
    const auto start = std::chrono::steady_clock::now();
    std::string cdnSummary;
    const int result =
        downloader.SuperDownloadFile(record.pictureUrl, record.localPath, cdnSummary, false);
    SendDuration("DownloadCarouselImagesTime", "DownloadCarouselImagesTimeInterval",
                 SecondsSince(start));
    LOG(INFO) << " Get Cbs Ban5: " << result;
    if (result != DOWNLOAD_OK) continue;
    const bool loads =
        hooks.imageLoads ? hooks.imageLoads(record.localPath) : DefaultImageLoads(record.localPath);
    if (loads) {
      ++*stored;
      LOG(INFO) << " Get Cbs Ban " << *stored << " Success";
      if (hooks.store) hooks.store(record);
      return true;
    }
    LOG(INFO) << " Get Cbs Ban " << *stored << " Fail";
  }
  return false;
}

}  // namespace

std::wstring BannerPictureExtension(const std::string& pictureUrl) {
  std::string path = pictureUrl.substr(0, pictureUrl.find_first_of("?#"));
  const size_t scheme = path.find("://");
  const size_t hostEnd = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (scheme != std::string::npos && hostEnd == std::string::npos) return std::wstring();
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (hostEnd != std::string::npos && dot < hostEnd)) {
    return std::wstring();
  }
  const std::string extension = path.substr(dot);
  if (extension.size() < 2 || extension.size() > kLongestExtension) return std::wstring();
  for (size_t i = 1; i < extension.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(extension[i]))) return std::wstring();
  }
  return platform::FromUtf8(extension);
}

BannerOutcome FetchBanners(const std::string& requestUrl, const std::wstring& workFolder,
                           const BannerFetchHooks& hooks) {
  const std::string reply = RequestList(requestUrl, hooks);
  if (platform::IsStopRequested(hooks.stop)) return BannerOutcome::kStopped;
  if (reply.empty()) return BannerOutcome::kNoReply;

  Json::Value root;
  std::string errors;
  const bool parsed = ParseJsonText(reply, &root, &errors);
  LOG(INFO) << " Get Cbs Ban2: " << parsed << ", " << errors.size();
  if (!parsed || !errors.empty()) return BannerOutcome::kNotJson;

  if (reply.find("\"code\"") != std::string::npos && root.isObject()) {
    const Json::Value& code = root["code"];
    if (!code.isIntegral() || code.asLargestInt() != 200) {
      LOG(INFO) << " Get Cbs Ban fail: " << reply;
      return BannerOutcome::kCodeRejected;
    }
  }
  if (!root.isArray()) return BannerOutcome::kNotAList;
  const int total = static_cast<int>(root.size());
  if (total == 0) return BannerOutcome::kEmptyList;

  int stored = 0;
  for (int t = 0; t < total; ++t) {
    const Json::Value& element = root[static_cast<Json::ArrayIndex>(t)];
    const bool isObject = element.isObject();
    const std::string pictureUrl = isObject ? MemberText(element, "banner_url") : std::string();
    LOG(INFO) << " Get Cbs Ban3: " << pictureUrl.size() << ", " << t << "/" << total;
    // Every banner must be stored for the list to count, so the first one
    // that cannot be ends the fetch: the rest could not change the outcome.
    if (pictureUrl.empty() || !element["sort"].isIntegral()) return BannerOutcome::kPictureFailed;
    const Json::LargestInt sortValue = element["sort"].asLargestInt();
    if (sortValue < INT32_MIN || sortValue > INT32_MAX) return BannerOutcome::kPictureFailed;

    BannerRecord record;
    record.sort = static_cast<int>(sortValue);
    record.pictureUrl = platform::FromUtf8(pictureUrl);
    record.jumpUrl = platform::FromUtf8(MemberText(element, "jump_url"));
    record.prompt = platform::FromUtf8(MemberText(element, "prompt"));
    record.localPath =
        workFolder + L"/" + std::to_wstring(record.sort) + BannerPictureExtension(pictureUrl);
    const bool pictureStored = StorePicture(record, t, total, &stored, hooks);
    if (platform::IsStopRequested(hooks.stop)) return BannerOutcome::kStopped;
    if (!pictureStored) return BannerOutcome::kPictureFailed;
  }
  LOG(INFO) << " Get Banner success";
  if (hooks.ready) hooks.ready();
  return BannerOutcome::kReady;
}
