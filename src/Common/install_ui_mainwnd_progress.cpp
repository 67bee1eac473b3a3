// How the main window follows a running installation: the flow's messages,
// the progress timers that make the bar creep through verification and
// installation (whose length nobody reports), and the download's own reports.
// UI thread, except UpdateDownloadProgress.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "Common/DownloadSource.h"
#include "Common/FlowMessages.h"
#include "Common/WindowEvents.h"
#include "Common/install_ui_mainwnd.h"
#include "Logging.h"
#include "dialogs/MessageBoxWnd.h"
#include "platform/Encoding.h"
#include "uitoolkit/Progress.h"
#include "uitoolkit/TabLayout.h"

namespace {

using window_events::EventLog;

void SelectTab(ui::WindowBase* window, const wchar_t* name, int tab) {
  if (auto* layout = dynamic_cast<ui::TabLayout*>(window->FindControl(name))) {
    layout->SelectItem(tab);
  }
}

}  // namespace

// ---- The progress model ----------------------------------------------------------------

int InstallUIMainWnd::DownloadProgressValue(int64_t downloaded, int64_t total) {
  if (total <= 0) return 0;
  const double value = static_cast<double>(downloaded) / static_cast<double>(total) *
                       static_cast<double>(kDownloadProgressEnd);
  // More bytes than announced must not run into the verification phase.
  if (!(value > 0)) return 0;
  if (value >= kDownloadProgressEnd) return kDownloadProgressEnd;
  return static_cast<int>(value);
}

InstallUIMainWnd::InstallEstimate InstallUIMainWnd::EstimateInstallTime(int64_t totalBytes,
                                                                        int32_t additionalSeconds) {
  InstallEstimate estimate{};
  // Four bytes per 700 KiB are a hundredth of a second of installing; a size
  // that would overflow the product counts as the largest one.
  const int64_t size = totalBytes < 0 ? 0 : totalBytes;
  const int64_t scaled = size > std::numeric_limits<int64_t>::max() / 4
                             ? std::numeric_limits<int64_t>::max() / 716800
                             : size * 4 / 716800;
  // (scaled * 10) / 1000 without the multiplication's overflow.
  estimate.seconds = scaled / 100;
  estimate.extraSeconds = additionalSeconds;
  const int64_t seconds = estimate.seconds + estimate.extraSeconds;
  // Windows keeps a timer of 0 (or less) at its shortest interval and one of
  // more than 0x7FFFFFFF ms at that limit.
  constexpr int64_t kLongest = 0x7FFFFFFF;
  if (seconds <= 0) {
    estimate.intervalMs = kShortestTimerMs;
  } else if (seconds >= kLongest / 100) {
    estimate.intervalMs = static_cast<uint32_t>(kLongest);
  } else {
    estimate.intervalMs = static_cast<uint32_t>(std::max<int64_t>(seconds * 100, kShortestTimerMs));
  }
  return estimate;
}

void InstallUIMainWnd::SetInstallProgress(int value) {
  ui::Control* label = FindControl(L"install_label");
  auto* bar = dynamic_cast<ui::Progress*>(FindControl(L"install_progress"));
  if (label == nullptr || bar == nullptr) return;
  if (value <= progressValue_.load()) return;
  label->SetText(FormatNumberText(formats_.progress, static_cast<double>(value)));
  bar->SetValue(value);
  progressValue_.store(value);
}

// The download's thread, on every pass of its supervision: only a value that
// raises the bar is handed to the UI thread.
void InstallUIMainWnd::UpdateDownloadProgress(int64_t downloaded, int64_t total) {
  int64_t none = 0;
  if (total > 0 && totalPackageSize_.compare_exchange_strong(none, total)) {
    // The flow's speed figure divides this total, so it is kept once.
    char size[64];
    std::snprintf(size, sizeof size, "%.2fMB", total / 1024.0 / 1024.0);
    EventLog()->AddUserLog("Other", "PackageSize", size);
  }
  const int value = DownloadProgressValue(downloaded, total);
  int posted = postedDownloadProgress_.load();
  while (value > posted) {
    if (postedDownloadProgress_.compare_exchange_weak(posted, value)) {
      PostMessage(kMsgDownloadProgress, static_cast<uintptr_t>(value), 0);
      break;
    }
  }
}

// ---- Timers ---------------------------------------------------------------------------

void InstallUIMainWnd::StartTimer(uint32_t id, uint32_t elapseMs) {
  if (!SetTimer(id, elapseMs)) LOG(INFO) << " SetTimer failed: " << id;
}

intptr_t InstallUIMainWnd::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/,
                                         bool& handled) {
  if (message == ui::kMsgTimer) OnTimer(static_cast<uint32_t>(wParam));
  handled = false;
  return 0;
}

void InstallUIMainWnd::OnTimer(uint32_t id) {
  switch (id) {
    case TIMER_FIRSTPROGRESS_ID:
      KillTimer(id);
      SetInstallProgress(1);
      return;
    case TIMER_VERIFYPROGRESS_ID:
      OnVerifyTick();
      return;
    case TIMER_INSTALLPROGRESS_ID:
      OnInstallTick();
      return;
    case TIMER_ATLASTPROGRESS_ID:
      OnAtLastTick();
      return;
    case TIMER_CAROUSEL_ID:
      OnCarouselTick();
      return;
    case TIMER_AUTORUN_INSTALL_ID:
    case TIMER_AUTORUN_RETRY_ID: {
      // Not inside a question: the timer ticks again once it is answered.
      if (modalDepth_ > 0) return;
      KillTimer(id);
      if (!ProductConfig::AutoRun()) return;
      ui::Notification click;
      click.type = L"click";
      click.sender = FindControl(id == TIMER_AUTORUN_INSTALL_ID ? L"install_btn" : L"start_app");
      if (click.sender != nullptr) OnClick(click);
      return;
    }
    default:
      return;
  }
}

void InstallUIMainWnd::OnVerifyTick() {
  const int next = ProgressValue() + 1;
  if (verifyOver_.load() != 0 || next > 90) {
    KillTimer(TIMER_VERIFYPROGRESS_ID);
    return;
  }
  SetInstallProgress(next);
}

void InstallUIMainWnd::OnInstallTick() {
  const int next = ProgressValue() + 1;
  const int finished = installerFinished_.load();
  LOG(INFO) << " TIMER_INSTALLPROGRESS_ID: " << finished << ", " << next;
  if (finished == 0 && next < 100) {
    SetInstallProgress(next);
    return;
  }
  KillTimer(TIMER_INSTALLPROGRESS_ID);
  if (finished == 0) return;
  if (next > 98) {
    progressFinish100_.Set();
  } else {
    StartTimer(TIMER_ATLASTPROGRESS_ID, intervals_.atLastMs);
  }
}

void InstallUIMainWnd::OnAtLastTick() {
  const int next = ProgressValue() + 1;
  LOG(INFO) << " TIMER_ATLASTPROGRESS_ID: " << installerFinished_.load() << ", " << next;
  if (next < 100) {
    SetInstallProgress(next);
    return;
  }
  KillTimer(TIMER_ATLASTPROGRESS_ID);
  progressFinish100_.Set();
}

void InstallUIMainWnd::StartInstallEstimate() {
  const InstallEstimate estimate =
      EstimateInstallTime(TotalPackageSize(), EventLog()->GetAdditionalTime());
  const uint32_t interval = intervals_.installMs != 0 ? intervals_.installMs : estimate.intervalMs;
  LOG(INFO) << " Estimate install time is " << estimate.seconds << ", extra install time is "
            << estimate.extraSeconds << ", timer elapse is " << estimate.intervalMs;
  EventLog()->AddUserLog_funnelEx("RunningTime", "Estimated Duration", "EstimatedDurationPar",
                                  std::to_string(estimate.seconds), false);
  StartTimer(TIMER_INSTALLPROGRESS_ID, interval);
}

// ---- The flow's messages --------------------------------------------------------------

void InstallUIMainWnd::EnterFinalState() {
  // A bar left creeping on a failed attempt would signal the next
  // attempt's end before its installer ran.
  KillTimer(TIMER_VERIFYPROGRESS_ID);
  KillTimer(TIMER_INSTALLPROGRESS_ID);
  KillTimer(TIMER_ATLASTPROGRESS_ID);
  StopCarouselTimer();
  SelectTab(this, L"main_tablayout", 0);
  closeDialogKind_.store(MsgFinish);
}

// The flow's messages that change the page (or start the product); they
// wait while a question is open, so that the page never changes under it.
bool InstallUIMainWnd::ChangesPage(uint32_t message) {
  switch (message) {
    case WM_DOWNLOAD_FAILED:
    case WM_DOWNLOAD_FINISHED:
    case WM_INSTALL_TIMEOUT:
    case WM_INSTALL_FINISHED:
    case WM_MD5_FAILED:
    case kMsgAutoStart:
      return true;
    default:
      return false;
  }
}

void InstallUIMainWnd::ReplayDeferredMessages() {
  if (StopRequested() && !deferred_.empty()) {
    LOG(INFO) << " " << deferred_.size() << " flow message(s) dropped: the window closes";
    deferred_.clear();
  }
  // A message may open a question itself; what arrives meanwhile joins the
  // queue behind the rest, and the queue goes on once it is answered.
  while (!deferred_.empty() && modalDepth_ == 0) {
    const DeferredMessage next = deferred_.front();
    deferred_.pop_front();
    HandleFlowMessage(next.message, next.wParam);
  }
}

bool InstallUIMainWnd::AttemptRunning() {
  platform::ThreadHandle& flow = threads_[kInstallThreadSlot];
  return flow.IsSet() && !flow.Wait(0);
}

bool InstallUIMainWnd::HandleCustomMessage(uint32_t message, uintptr_t wParam,
                                           intptr_t /*lParam*/) {
  if (ChangesPage(message) && (modalDepth_ > 0 || !deferred_.empty())) {
    deferred_.push_back(DeferredMessage{message, wParam});
    if (modalDepth_ == 0) ReplayDeferredMessages();
  } else {
    HandleFlowMessage(message, wParam);
  }
  // Default processing follows for every message.
  return false;
}

void InstallUIMainWnd::HandleFlowMessage(uint32_t message, uintptr_t wParam) {
  switch (message) {
    case kMsgDownloadProgress:
      SetInstallProgress(static_cast<int>(wParam));
      break;
    case kMsgAutoStart:
      // A closing window starts nothing.
      if (!StopRequested()) LaunchInstalledProduct(true);
      break;
    case WM_CLEAR_APP_DATA:
      // Asked for by a failure dialog; never under a download that runs.
      if (AttemptRunning()) {
        LOG(INFO) << " Clear cache skipped: an installation attempt runs";
      } else {
        ClearAPPData();
      }
      break;
    case WM_DOWNLOAD_FAILED: {
      EnumMsgType kind = MsgUrlFail;
      if (wParam == 9) {
        kind = MsgInternetFail;
      } else if (wParam == 10) {
        kind = MsgInternetTimeout;
      } else if (wParam == 11) {
        std::wstring softwareName;
        configure_->Read([&softwareName](const CConfigure& c) { softwareName = c.Software_name; });
        download_source::AddRefusal(softwareName);
        kind = MsgInternetTimeout;
      }
      ShowMessageBox(kind, std::wstring());
      EventLog()->AddUserLog("Download", "8.DownFail", AttemptLabel().c_str());
      ShowFailureView();
      EnterFinalState();
      RestartAutoRetry();
      break;
    }
    case WM_DOWNLOAD_FINISHED:
      SetInstallProgress(100);
      WriteProductLanguage();
      EnterFinalState();
      break;
    case WM_VERIFY_STARTED:
      SetInstallProgress(85);
      StartTimer(TIMER_VERIFYPROGRESS_ID, intervals_.verifyMs);
      break;
    case WM_INSTALL_STARTED:
      KillTimer(TIMER_VERIFYPROGRESS_ID);
      SetInstallProgress(90);
      StartInstallEstimate();
      break;
    case WM_INSTALL_TIMEOUT:
      ShowFailureView();
      ShowMessageBox(MsgInstallTimeout, std::wstring());
      EnterFinalState();
      RestartAutoRetry();
      break;
    case WM_INSTALL_FINISHED:
      EnterFinalState();
      if (ui::Control* start = FindControl(L"start_app")) start->SetVisible(true);
      if (ui::Control* hint = FindControl(L"text_startshortcut")) hint->SetVisible(false);
      break;
    case WM_MD5_FAILED:
      ShowMessageBox(MsgMd5Fail, std::wstring());
      ShowFailureView();
      EnterFinalState();
      RestartAutoRetry();
      break;
    case WM_BANNERS_READY:
      OnBannersReady();
      break;
    default:
      break;
  }
}

// ---- Dialogs --------------------------------------------------------------------------

int InstallUIMainWnd::ShowMessageBox(EnumMsgType kind, const std::wstring& text) {
  LOG(INFO) << " ShowMsgBox: " << static_cast<int>(kind);
  ++modalDepth_;
  const int answer = messageBox_ ? messageBox_(kind, text)
                                 : MessageBoxWnd::Show(this, kind, GetCurrentLanguage(), text);
  --modalDepth_;
  if (modalDepth_ == 0) ReplayDeferredMessages();
  return answer;
}

// The unattended retry counts its second from the moment the failure's
// dialog has returned.
void InstallUIMainWnd::RestartAutoRetry() {
  if (ProductConfig::AutoRun() && FailureViewShown()) {
    StartTimer(TIMER_AUTORUN_RETRY_ID, intervals_.autoRetryMs);
  }
}
