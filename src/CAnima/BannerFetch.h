// The banner thread's work: asks the banner service for the product's
// banners, downloads their pictures into the work folder and hands each
// stored banner to the caller; when every banner of a non-empty list is
// stored, tells the caller the banners are ready.
//
// Replies without a usable banner list end the fetch with a defined outcome
// and nothing stored: no reply, text that is not JSON, an object whose "code"
// is not 200, or anything that is not an array (an object with code 200
// among them). An array whose text holds "code" is read as a list.
//
// A picture's file is "<work folder>/<sort><extension>"; the extension comes
// from the last "." of the address's path (query and fragment left out) and
// is kept only when it is a plain one of letters and digits, so an address
// can never steer the file out of the work folder.
//
// Runs on the caller's thread and blocks for the requests and downloads, or
// until the hooks' stop request is raised.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "DownLoadImpl.h"

struct BannerRecord {
  std::wstring pictureUrl;
  std::wstring jumpUrl;
  std::wstring prompt;
  std::wstring localPath;
  int sort = -1;
};

enum class BannerOutcome {
  kNoReply,        // no reply text after three attempts
  kNotJson,        // the reply does not parse
  kCodeRejected,   // an object reply whose "code" is not 200
  kNotAList,       // parsed, passed the code check, but no array
  kEmptyList,      // "[]": nothing to show
  kPictureFailed,  // an element without picture, or a picture not stored
  kReady,          // every banner stored; ready was called once
  kStopped,        // the stop request was raised; ready is not called
};

struct BannerFetchHooks {
  // The pause between two request attempts (100 ms).
  std::function<void(uint32_t ms)> pause;
  // Whether the downloaded file is a picture the window can show.
  std::function<bool(const std::wstring& path)> imageLoads;
  // A banner whose picture is on disk (the caller keeps it under its lock).
  std::function<void(const BannerRecord& record)> store;
  // Every banner is stored (the caller posts WM_BANNERS_READY).
  std::function<void()> ready;
  SupervisionSettings supervision;
  // Raised when the window closes (may be null; it must outlive the fetch):
  // the running request or picture download ends at once, no pause is
  // waited out, and the fetch ends with kStopped.
  platform::StopRequest* stop = nullptr;
};

// The extension of a picture address (".png"), or "" when it has none that
// is safe to use.
std::wstring BannerPictureExtension(const std::string& pictureUrl);

BannerOutcome FetchBanners(const std::string& requestUrl, const std::wstring& workFolder,
                           const BannerFetchHooks& hooks);
