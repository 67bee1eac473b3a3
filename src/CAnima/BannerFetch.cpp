/*
 * Fetches a banner list and its pictures. FetchBanners gets the reply from RequestList (three
 * attempts), parses it as JSON and rejects replies whose code is not 200 or that are not a list.
 * It then walks at most kMostBannersUsed entries, builds a BannerRecord for each and passes it to
 * StorePicture. StorePicture downloads with a length limit and decodes through
 * DecodeBannerPicture, which applies the size cap, the header bounds and the ShownPart crop; it
 * then hands the record to hooks.store. A picture refused by a bound has its file deleted and the
 * list goes on, while any other failure ends the fetch. The stop request is checked between steps,
 * and hooks.ready runs only after every entry is stored or refused with at least one stored.
 */
#include "CAnima/BannerFetch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <vector>

#include "CAnima/CAnima.h"
#include "CLibcurlTool.h"
#include "FuntionImpl.h"
#include "JsonText.h"
#include "Logging.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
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

// Up to limit bytes of the file; *longer when it holds more.
bool ReadAtMost(const std::wstring& path, int64_t limit, std::vector<unsigned char>* bytes,
                bool* longer) {
  std::ifstream in(platform::ToUtf8(path), std::ios::binary);
  if (!in) return false;
  // Asking for limit+1 bytes shows whether the file is longer without reading all of it; with a 4
  // MiB limit, a gcount of 4 MiB + 1 sets *longer.
  bytes->assign(static_cast<size_t>(limit) + 1, 0);
  in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Only bad() counts as failure, because reaching end of file sets eof and fail, which is the
  // normal case for a file shorter than the buffer.
  if (in.bad()) return false;
  bytes->resize(static_cast<size_t>(in.gcount()));
  *longer = static_cast<int64_t>(bytes->size()) > limit;
  return true;
}

// The picture's part that a carousel frame shows: frames are drawn from
// their top left corner at their own size, so nothing else is ever seen.
ui::Bitmap ShownPart(ui::Bitmap picture) {
  if (picture.width <= CAnima::kFrameWidth && picture.height <= CAnima::kFrameHeight) {
    return picture;
  }
  ui::Bitmap part(std::min(picture.width, CAnima::kFrameWidth),
                  std::min(picture.height, CAnima::kFrameHeight));
  // Rows are copied one at a time because the part can be narrower than the picture: row y starts
  // at y*picture.width in the source and at y*part.width in the part.
  for (int y = 0; y < part.height; ++y) {
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
    std::copy(row, row + part.width,
              part.pixels.begin() + static_cast<std::ptrdiff_t>(y) * part.width);
  }
  return part;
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
    // Only a non-empty reply from a successful transfer counts; a partial reply left by a failed
    // transfer is dropped.
    if (!reply.empty() && result == CURLE_OK) return reply;
    reply.clear();
    // A raised stop skips both the pause and the remaining attempts; FetchBanners then sees the
    // stop and reports kStopped.
    if (platform::IsStopRequested(hooks.stop)) break;
    // There is no pause after the last attempt, so three failed attempts wait through two pauses.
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

enum class PictureResult { kStored, kRefused, kFailed };

void SkipPicture(const BannerRecord& record, int index, int total, const std::string& why) {
  LOG(INFO) << " Get Cbs Ban skipped: " << index << "/" << total << ", " << why;
  platform::DeleteFile(record.localPath);
  platform::DeleteFile(record.localPath + L".xml");
}

// Downloads one picture (three tries) and decodes it; stored when it is on
// disk, within the bounds and decodes; refused (at once, not tried again)
// when a bound is not met.
PictureResult StorePicture(BannerRecord* record, int index, int total, int* stored,
                           const BannerFetchHooks& hooks) {
  SupervisionSettings supervision = hooks.supervision;
  // A limit of 0 or below, or one above the picture cap, is replaced by the cap, so no download
  // accepts more than kMostBannerPictureBytes.
  if (supervision.lengthLimit <= 0 || supervision.lengthLimit > kMostBannerPictureBytes) {
    supervision.lengthLimit = kMostBannerPictureBytes;
  }
  const CDownLoadImpl downloader(supervision, hooks.stop);
  for (int attempt = 1; attempt <= kPictureAttempts; ++attempt) {
    if (platform::IsStopRequested(hooks.stop)) return PictureResult::kFailed;
    LOG(INFO) << " Get Cbs Ban4: " << index << "/" << total << ", " << attempt << "/3";
    const auto start = std::chrono::steady_clock::now();
    std::string cdnSummary;
    const int result =
        downloader.SuperDownloadFile(record->pictureUrl, record->localPath, cdnSummary, false);
    SendDuration("DownloadCarouselImagesTime", "DownloadCarouselImagesTimeInterval",
                 SecondsSince(start));
    LOG(INFO) << " Get Cbs Ban5: " << result;
    // Too large is a bound rather than a failure, so the picture is skipped at once and not tried
    // again.
    if (result == DOWNLOAD_TOO_LARGE) {
      SkipPicture(*record, index, total,
                  "longer than " + std::to_string(supervision.lengthLimit) + " bytes");
      return PictureResult::kRefused;
    }
    // A failed download takes another attempt, and so does a file that downloads but is
    // kUndecodable, which falls through to the Fail log.
    if (result != DOWNLOAD_OK) continue;
    ui::Bitmap picture;
    std::string why;
    const ui::PictureVerdict verdict = DecodeBannerPicture(record->localPath, &picture, &why);
    if (verdict == ui::PictureVerdict::kRefused) {
      SkipPicture(*record, index, total, why);
      return PictureResult::kRefused;
    }
    if (verdict == ui::PictureVerdict::kDecoded) {
      // stored counts pictures across the whole list, and FetchBanners uses it to tell kReady from
      // kAllRefused.
      ++*stored;
      LOG(INFO) << " Get Cbs Ban " << *stored << " Success";
      record->picture = std::make_shared<const ui::Bitmap>(std::move(picture));
      if (hooks.store) hooks.store(*record);
      return PictureResult::kStored;
    }
    LOG(INFO) << " Get Cbs Ban " << *stored << " Fail";
  }
  return PictureResult::kFailed;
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
  // The extension, dot included, must be 2 to 10 characters, and everything after the dot must be
  // letters or digits; this keeps separators and '..' out of the file name.
  if (extension.size() < 2 || extension.size() > kLongestExtension) return std::wstring();
  for (size_t i = 1; i < extension.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(extension[i]))) return std::wstring();
  }
  return platform::FromUtf8(extension);
}

ui::PictureVerdict DecodeBannerPicture(const std::wstring& path, ui::Bitmap* picture,
                                       std::string* why) {
  *picture = ui::Bitmap();
  std::vector<unsigned char> bytes;
  bool longer = false;
  if (!ReadAtMost(path, kMostBannerPictureBytes, &bytes, &longer)) {
    if (why != nullptr) *why = "the file cannot be read";
    return ui::PictureVerdict::kUndecodable;
  }
  if (longer) {
    if (why != nullptr) *why = "longer than " + std::to_string(kMostBannerPictureBytes) + " bytes";
    return ui::PictureVerdict::kRefused;
  }
  ui::PictureLimits limits;
  limits.maxWidth = kMostBannerPicturePixels;
  limits.maxHeight = kMostBannerPicturePixels;
  ui::Bitmap decoded;
  const ui::PictureVerdict verdict = ui::DecodePictureWithin(bytes, limits, &decoded, why);
  // Only a decoded picture is cropped; for any other verdict *picture stays the empty bitmap set
  // above.
  if (verdict == ui::PictureVerdict::kDecoded) *picture = ShownPart(std::move(decoded));
  return verdict;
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

  // The code check runs only when the text holds "code" and the root is an object, so an array
  // goes on to the list checks.
  if (reply.find("\"code\"") != std::string::npos && root.isObject()) {
    const Json::Value& code = root["code"];
    if (!code.isIntegral() || code.asLargestInt() != 200) {
      LOG(INFO) << " Get Cbs Ban fail: " << reply;
      return BannerOutcome::kCodeRejected;
    }
  }
  if (!root.isArray()) return BannerOutcome::kNotAList;
  if (root.size() == 0) return BannerOutcome::kEmptyList;
  if (root.size() > static_cast<Json::ArrayIndex>(kMostBannersUsed)) {
    LOG(INFO) << " Get Cbs Ban list: " << root.size() << " entries, only the first "
              << kMostBannersUsed << " are used";
  }
  const int total = static_cast<int>(
      std::min<Json::ArrayIndex>(root.size(), static_cast<Json::ArrayIndex>(kMostBannersUsed)));

  int stored = 0;
  for (int t = 0; t < total; ++t) {
    const Json::Value& element = root[static_cast<Json::ArrayIndex>(t)];
    const bool isObject = element.isObject();
    const std::string pictureUrl = isObject ? MemberText(element, "banner_url") : std::string();
    LOG(INFO) << " Get Cbs Ban3: " << pictureUrl.size() << ", " << t << "/" << total;
    // Every banner must be stored (or refused by the bounds) for the list to
    // count, so the first one that cannot be ends the fetch: the rest could
    // not change the outcome.
    if (pictureUrl.empty() || !element["sort"].isIntegral()) return BannerOutcome::kPictureFailed;
    const Json::LargestInt sortValue = element["sort"].asLargestInt();
    // sort becomes an int and part of a file name, so a value outside 32 bits ends the fetch as a
    // failed picture rather than being truncated.
    if (sortValue < INT32_MIN || sortValue > INT32_MAX) return BannerOutcome::kPictureFailed;

    BannerRecord record;
    record.sort = static_cast<int>(sortValue);
    record.pictureUrl = platform::FromUtf8(pictureUrl);
    record.jumpUrl = platform::FromUtf8(MemberText(element, "jump_url"));
    record.prompt = platform::FromUtf8(MemberText(element, "prompt"));
    // For example, folder C:/w, sort 3 and extension .png give C:/w/3.png; two entries with the
    // same sort write to the same file.
    record.localPath =
        workFolder + L"/" + std::to_wstring(record.sort) + BannerPictureExtension(pictureUrl);
    const PictureResult result = StorePicture(&record, t, total, &stored, hooks);
    // Stop is checked before the result, so a stop during a download reports kStopped even when
    // StorePicture returned kFailed.
    if (platform::IsStopRequested(hooks.stop)) return BannerOutcome::kStopped;
    if (result == PictureResult::kFailed) return BannerOutcome::kPictureFailed;
  }
  // This point is reached only when every used entry was stored or refused.
  if (stored == 0) {
    LOG(INFO) << " Get Cbs Ban: every picture was skipped";
    return BannerOutcome::kAllRefused;
  }
  LOG(INFO) << " Get Banner success";
  if (hooks.ready) hooks.ready();
  return BannerOutcome::kReady;
}
