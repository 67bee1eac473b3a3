// The banner thread: fetches the server's banners once per process and
// tells the window when their pictures are on disk.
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
  // A later attempt's start finds the banners fetched (or given up) already.
  if (self == nullptr || BannerThreadRan().exchange(true)) return 0;
  LOG(INFO) << "get banner from server";
  const std::string url =
      FuntionImpl::GetBannerPicUrl(self->product_.Int(L"MainPid"), self->GetCurrentLanguage());
  BannerFetchHooks hooks;
  hooks.pause = self->bannerPause_;
  hooks.supervision = self->supervision_;
  hooks.store = [self](const BannerRecord& record) {
    std::lock_guard<std::mutex> lock(self->bannerMutex_);
    self->banners_[record.sort] = std::make_shared<const BannerRecord>(record);
  };
  hooks.ready = [self] { self->PostFlowMessage(WM_BANNERS_READY); };
  FetchBanners(url, CSingleUserLog::GetInstance()->GetWorkFolder(), hooks);
  return 0;
}
