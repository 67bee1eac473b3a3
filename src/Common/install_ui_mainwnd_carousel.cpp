// The running page's carousel and the launch window.
//
// A slide is driven by TIMER_CAROUSEL_ID itself: a checked page indicator
// sets the timer to the 50 ms step pace, each tick shows one step, and after
// the last step the timer goes back to the page interval, counted from the
// moment the indicator was checked. The UI thread thus keeps painting while
// the picture slides.
#include <algorithm>

#include "CAnima/BannerFetch.h"
#include "CAnima/CAnima.h"
#include "Common/install_ui_mainwnd.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "SingleUserLog.h"
#include "dialogs/CAlientWnd.h"
#include "platform/System.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/Values.h"

namespace {

// Page indicators beyond the tenth are not carousel pages.
constexpr size_t kMostPages = 10;
constexpr uint32_t kSoftwareIdWhiteCaptions = 10;

}  // namespace

void InstallUIMainWnd::ShowCarouselStep(const std::wstring& imageName) {
  if (ui::Control* area = FindControl(L"image_play")) {
    area->SetBkImage(ui::ParsePicture(imageName));
    area->Invalidate();
  }
  for (ui::Option* indicator : pageIndicators_) indicator->Invalidate();
}

void InstallUIMainWnd::StartCarousel() {
  if (!anima_) {
    CAnima::Setup setup;
    if (ui::Control* area = FindControl(L"image_play")) setup.area = area->GetPos();
    setup.images = &GetImageStore();
    setup.frameCount = carouselFrames_;
    setup.owner = GetRoot();
    setup.fontName = LanguageBannerFont(GetCurrentLanguage());
    int32_t softwareId = 0;
    configure_->Read([&softwareId](const CConfigure& c) { softwareId = c.Software_id; });
    setup.textColour =
        softwareId == static_cast<int32_t>(kSoftwareIdWhiteCaptions) ? 0xFFFFFFFFu : 0xFF4A4A4Au;
    setup.show = [this](const std::wstring& name) { ShowCarouselStep(name); };
    anima_ = std::make_shared<CAnima>(std::move(setup));
    anima_->Init(L"", L"");
    // Banners that arrived before the carousel existed are shown at once.
    if (bannersReady_.load()) OnBannersReady();
  }
  carouselPage_ = 1;
  if (!pageIndicators_.empty()) pageIndicators_.front()->Select(true, false);
  ShowCarouselStep(L"FirstFrame");
  if (carouselFrames_ >= 2) SetTimer(TIMER_CAROUSEL_ID, kCarouselIntervalMs);
}

void InstallUIMainWnd::StopCarouselTimer() { KillTimer(TIMER_CAROUSEL_ID); }

void InstallUIMainWnd::OnCarouselTick() {
  if (anima_ && anima_->Moving()) {
    anima_->NextStep();
    if (!anima_->Moving()) {
      const uint32_t spent = platform::GetTickCount() - slideStartTick_;
      const uint32_t rest =
          spent < kCarouselIntervalMs ? kCarouselIntervalMs - spent : CAnima::kStepMs;
      SetTimer(TIMER_CAROUSEL_ID, std::max(rest, CAnima::kStepMs));
    }
    return;
  }
  const int page = carouselPage_;
  const int count = static_cast<int>(pageIndicators_.size());
  ui::Option* next = nullptr;
  if (page >= 1 && page <= 9 && count > page) {
    next = pageIndicators_[static_cast<size_t>(page)];
  } else if (count > 0) {
    next = pageIndicators_.front();
  }
  // Checking raises "selectchanged", which moves the picture.
  if (next != nullptr) next->Select(true, true);
}

void InstallUIMainWnd::OnSelectChanged(const ui::Notification& notification) {
  const size_t pages = std::min(pageIndicators_.size(), kMostPages);
  for (size_t i = 0; i < pages; ++i) {
    if (pageIndicators_[i] != notification.sender) continue;
    if (!pageIndicators_[i]->IsSelected()) return;
    const int page = static_cast<int>(i) + 1;
    slideStartTick_ = platform::GetTickCount();
    const bool sliding = anima_ && anima_->BeginMove(carouselPage_, page);
    carouselPage_ = page;
    // One frame has no carousel timer, whatever the user clicks.
    if (carouselFrames_ >= 2) {
      SetTimer(TIMER_CAROUSEL_ID, sliding ? CAnima::kStepMs : kCarouselIntervalMs);
    }
    return;
  }
}

void InstallUIMainWnd::OnBannersReady() {
  bannersReady_.store(true);
  if (!anima_) return;
  std::wstring extension;
  // The pictures the banner thread decoded: nothing is read or decoded here.
  CAnima::FramePictures pictures;
  {
    std::lock_guard<std::mutex> lock(bannerMutex_);
    for (const auto& banner : banners_) pictures[banner.first] = banner.second->picture;
    const auto first = banners_.find(1);
    if (first != banners_.end()) {
      const std::wstring& path = first->second->localPath;
      const size_t dot = path.rfind(L'.');
      const size_t slash = path.rfind(L'/');
      if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
        extension = path.substr(dot);
      }
    }
  }
  const bool wasSliding = anima_->Moving();
  GetImageStore().RemoveAll();
  anima_->Init(CSingleUserLog::GetInstance()->GetWorkFolder() + L"/", extension, pictures);
  // The picture on show was one of the released ones: show the current page
  // again, now from the banners.
  ShowCarouselStep(anima_->PagePicture(carouselPage_));
  if (wasSliding) SetTimer(TIMER_CAROUSEL_ID, kCarouselIntervalMs);
}

bool InstallUIMainWnd::BannersReady() const { return bannersReady_.load(); }

std::vector<int> InstallUIMainWnd::StoredBannerSorts() const {
  std::lock_guard<std::mutex> lock(bannerMutex_);
  std::vector<int> sorts;
  for (const auto& entry : banners_) sorts.push_back(entry.first);
  return sorts;
}

void InstallUIMainWnd::ShowLaunchWindow() {
  ShowWindow(false);
  std::wstring version;
  configure_->Read([&version](const CConfigure& c) { version = c.Software_version; });
  const int32_t adminFlag = product_.Int(L"admin_flag");
  CAlientWnd launch(adminFlag, QuotedMainProgramPath(), version, product_.Text(L"Software_name"),
                    launchGifDuration_, GetCurrentLanguage());
  if (launch.ShowLaunch() != CAlientWnd::kNoWindow) return;
  // Without its window the launch window starts nothing; the product must
  // start all the same.
  if (FuntionImpl::StartTargetMainExe(QuotedMainProgramPath(), adminFlag) == -1) {
    CSingleUserLog::GetInstance()->AddUserLog("Other", "FlowError", "DL019");
  }
}
