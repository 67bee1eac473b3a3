// The banner thread's work: asks the banner service for the product's
// banners, downloads their pictures into the work folder, decodes each once
// (here, on the banner thread) and hands each stored banner, with its decoded
// picture, to the caller; when every banner of a non-empty list is stored or
// refused and at least one is stored, tells the caller the banners are ready.
//
// Replies without a usable banner list end the fetch with a defined outcome
// and nothing stored: no reply, text that is not JSON, an object whose "code"
// is not 200, or anything that is not an array (an object with code 200
// among them). An array whose text holds "code" is read as a list.
//
// Bounds, so that no list and no picture can take more than a banner needs:
// - only the first kMostBannersUsed entries of a list are used; the rest are
//   ignored (one log line);
// - a picture whose remote length is over kMostBannerPictureBytes is not
//   downloaded, and no byte past the length its server announced is written;
// - a picture is decoded only when its header names a known format
//   (PictureHeader.h: PNG, JPEG, GIF, BMP) and a width and height of 1 to
//   kMostBannerPicturePixels each, so no decoder allocates for a larger one
//   (content of no known format is never decoded: a picture that does not
//   load);
// - only the part of a picture that the carousel shows (its frame, from the
//   top left corner) is kept.
// A picture refused by these bounds is skipped (its file deleted, a log line
// " Get Cbs Ban skipped: ") and the list goes on without it; the carousel
// shows the skin's frame in its place. Any other picture that cannot be
// downloaded or decoded after three tries ends the fetch without ready.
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
#include "uitoolkit/Bitmap.h"
#include "uitoolkit/ImageStore.h"

// Entries of a banner list that are used; the rest are ignored.
constexpr int kMostBannersUsed = 10;
// The longest banner picture downloaded (4 MiB).
constexpr int64_t kMostBannerPictureBytes = int64_t{4} << 20;
// The widest and highest banner picture decoded.
constexpr int kMostBannerPicturePixels = 4096;

struct BannerRecord {
  std::wstring pictureUrl;
  std::wstring jumpUrl;
  std::wstring prompt;
  std::wstring localPath;
  int sort = -1;
  // The decoded picture, at most one carousel frame large (its top left
  // part); null in an empty record.
  ui::BitmapPtr picture;
};

enum class BannerOutcome {
  kNoReply,        // no reply text after three attempts
  kNotJson,        // the reply does not parse
  kCodeRejected,   // an object reply whose "code" is not 200
  kNotAList,       // parsed, passed the code check, but no array
  kEmptyList,      // "[]": nothing to show
  kPictureFailed,  // an element without picture, or a picture not stored
  kReady,          // every banner stored or refused, one at least stored; ready was called once
  kStopped,        // the stop request was raised; ready is not called
  kAllRefused,     // every picture was refused by the bounds: nothing stored, no ready
};

struct BannerFetchHooks {
  // The pause between two request attempts (100 ms).
  std::function<void(uint32_t ms)> pause;
  // A banner whose picture is on disk and decoded into record.picture (the
  // caller keeps it under its lock).
  std::function<void(const BannerRecord& record)> store;
  // Every used banner is stored or refused, one at least stored (the caller
  // posts WM_BANNERS_READY).
  std::function<void()> ready;
  SupervisionSettings supervision;
  // Raised when the window closes (may be null; it must outlive the fetch):
  // the running request or picture download ends at once, no pause is
  // waited out, and the fetch ends with kStopped.
  platform::StopRequest* stop = nullptr;
  // supervision.lengthLimit is lowered to kMostBannerPictureBytes when it is
  // 0 or above.
};

// The extension of a picture address (".png"), or "" when it has none that
// is safe to use.
std::wstring BannerPictureExtension(const std::string& pictureUrl);

// Reads and decodes a banner picture file within the bounds above (file
// length, then the header's format and size) and keeps the part the carousel
// shows. kRefused (*why says why) before any decoding when a bound is not
// met; kUndecodable when the file cannot be read or does not decode.
ui::PictureVerdict DecodeBannerPicture(const std::wstring& path, ui::Bitmap* picture,
                                       std::string* why);

BannerOutcome FetchBanners(const std::string& requestUrl, const std::wstring& workFolder,
                           const BannerFetchHooks& hooks);
