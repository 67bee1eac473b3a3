// The banner thread: fetches the server's banners once per process, decodes
// their pictures (BannerFetch.h) and tells the window when they are ready;
// the window takes the decoded pictures from the banner map.
#include <atomic>

#include "CAnima/BannerFetch.h"
#include "Common/FlowMessages.h"
#include "Common/install_ui_mainwnd.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "SingleUserLog.h"

namespace {

std::atomic<bool>& BannerThreadRan() {
  static std::atomic<bool> ran{false};
  return ran;
}

}  // namespace

void InstallUIMainWnd::ResetBannerThreadForTesting() { BannerThreadRan().store(false); }

unsigned InstallUIMainWnd::GetCbsBanner(void* window) {
  auto* self = static_cast<InstallUIMainWnd*>(window);
  if (self != nullptr) self->FetchBannersOnce(self->attemptStop_);
  return 0;
}

void InstallUIMainWnd::FetchBannersOnce(std::shared_ptr<platform::StopRequest> stop) {
  // A later attempt's start finds the banners fetched (or given up) already.
  if (BannerThreadRan().exchange(true)) return;
  LOG(INFO) << "get banner from server";
  const std::string url =
      FuntionImpl::GetBannerPicUrl(product_.Int(L"MainPid"), GetCurrentLanguage());
  BannerFetchHooks hooks;
  hooks.pause = bannerPause_;
  hooks.supervision = supervision_;
  hooks.stop = stop.get();
  hooks.store = [this](const BannerRecord& record) {
    std::lock_guard<std::mutex> lock(bannerMutex_);
    banners_[record.sort] = std::make_shared<const BannerRecord>(record);
  };
  hooks.ready = [this] { PostFlowMessage(WM_BANNERS_READY); };
  const std::wstring workFolder = CSingleUserLog::GetInstance()->GetWorkFolder();
  if (workFolder.empty()) {
    LOG(INFO) << " Get Cbs Ban skipped: no work folder";
    return;
  }
  if (FetchBanners(url, workFolder, hooks) ==
      BannerOutcome::kStopped) {
    LOG(INFO) << " Get Cbs Ban stopped";
  }
}
