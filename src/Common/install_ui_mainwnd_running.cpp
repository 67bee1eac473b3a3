// The main window from Install to its close: the Install press and the start
// of an attempt, the failure view and Try again, the success view's Start,
// the advice link, the close button and the close handler. UI thread.
#include <cstdint>
#include <string>

#include "Common/WindowEvents.h"
#include "Common/install_ui_mainwnd.h"
#include "EnumLanguage.h"
#include "FuntionImpl.h"
#include "LanguageText.h"
#include "Logging.h"
#include "RedactedUrl.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/Progress.h"
#include "uitoolkit/TabLayout.h"
#include "uitoolkit/Values.h"

namespace {

using window_events::Event;
using window_events::EventLog;
using window_events::Funnel;
using window_events::SecondsSince;

// The start's date and hour at UTC+8 go out once per process.
bool g_startTimeSent = false;

bool Contains(const std::wstring& text, const wchar_t* part) {
  return text.find(part) != std::wstring::npos;
}

int TabOf(const ui::WindowBase* window, const wchar_t* name) {
  const auto* layout = dynamic_cast<const ui::TabLayout*>(window->FindControl(name));
  return layout != nullptr ? layout->GetCurSel() : -1;
}

bool Visible(const ui::WindowBase* window, const wchar_t* name) {
  const ui::Control* control = window->FindControl(name);
  return control != nullptr && control->IsVisible();
}

void SetVisible(ui::WindowBase* window, const wchar_t* name, bool visible) {
  if (ui::Control* control = window->FindControl(name)) control->SetVisible(visible);
}

const wchar_t* const kFailureControls[] = {L"text_fail_retry", L"text_fail_advice", L"img_warning"};

}  // namespace

void InstallUIMainWnd::ResetStartTimeEventForTesting() { g_startTimeSent = false; }

// ---- Install --------------------------------------------------------------------------

void InstallUIMainWnd::OnInstallPressed() {
  LOG(INFO) << " Click install button";
  installPressTick_.store(platform::GetTickCount());
  EventLog()->AddUserLog_funnelEx("RunningTime", "DurationFordownLoading", "LoadingStart",
                                  std::to_string(SecondsSince(windowStartTick_)), false);
  // Test builds exercise the crash handling from the Install button.
  if (ProductConfig::CrashTest()) FuntionImpl::RaiseCrashForTest();
  Event("Download", "2.DownStart", "");
  Funnel("Downloading", 0, "CoreFuncStart");
  Funnel("Downloading", 1, "DownStart");

  if (auto* box = dynamic_cast<ui::Option*>(FindControl(L"license_checkbox"));
      box != nullptr && !box->IsSelected()) {
    if (ShowMessageBox(MsgAgree, std::wstring()) != 1) {
      LOG(INFO) << "not agree Privacy Policy and User License Agreement";
      EventLog()->AddUserLog_funnelEx("StartDownloader", "PrivacyAgreementPopup",
                                      "PrivacyAgreementPopupType", "Disagree", false);
      return;
    }
    EventLog()->AddUserLog_funnelEx("StartDownloader", "PrivacyAgreementPopup",
                                    "PrivacyAgreementPopupType", "Agree and install", false);
    box->Select(true, false);
  }

  if (!g_startTimeSent) {
    g_startTimeSent = true;
    const std::string now = FuntionImpl::GetChinaTimeText();
    Event("Download", "StartTimeDate", now.substr(0, 10));
    Event("Download", "StartTimeHour", now.size() > 11 ? now.substr(11, 2) : std::string());
  }
  Event("Other", "SetLanguage", LanguageEventName(GetCurrentLanguage()));
  if (const ui::Control* edit = FindControl(L"install_file_path_edit");
      edit != nullptr && edit->GetText() != defaultInstallFolder_) {
    Event("Other", "SetPath", "");
  }
  BeginInstallTask();
}

int InstallUIMainWnd::BeginInstallTask() {
  // Try again comes after the last attempt's final message, its flow's last
  // act; the new attempt's stop request replaces the one that flow read.
  platform::ThreadHandle& lastFlow = threads_[kInstallThreadSlot];
  if (lastFlow.IsSet() && !lastFlow.Wait(kLastFlowWaitMs)) {
    LOG(INFO) << " the last attempt's flow still runs: no new attempt";
    return -1;
  }
  attemptStop_ = std::make_shared<platform::StopRequest>(&closeRequest_);
  if (!AppIsRunning()) {
    Event("Other", "FlowError", "DL024");
    LOG(INFO) << "app is running";
    return -1;
  }
  // On success the checks have shown the running page, the finished controls behind it.
  if (!IsCorrectInstallPath()) return -1;
  StopSiblingService();
  ResizeClient(kWindowWidth, kPanelClosedHeight);
  CenterWindow();

  if (ui::Control* label = FindControl(L"install_label")) {
    label->SetText(FormatNumberText(formats_.progress, 0));
  }
  for (const wchar_t* name : kFailureControls) SetVisible(this, name, false);
  if (ui::Control* start = FindControl(L"start_app")) {
    start->SetText(GetLanguageText(L"install_page", L"start_app", GetCurrentLanguage()));
  }
  if (ui::Control* background = FindControl(L"backgroudlayout")) {
    background->SetBkImage(ui::ParsePicture(L"skin\\backgroud_complete.png"));
  }
  // A new attempt waits for a bar of its own.
  progressFinish100_.Reset();
  StartCarousel();
  StartTimer(TIMER_FIRSTPROGRESS_ID, intervals_.firstMs);

  if (!BannersReady()) {
    if (workerStarter_) {
      workerStarter_(kBannerThreadSlot);
    } else {
      StartBannerThread();
    }
  }
  if (workerStarter_) {
    workerStarter_(kInstallThreadSlot);
  } else if (!StartInstallThread()) {
    LOG(INFO) << " install thread not started";
  }
  return 0;
}

bool InstallUIMainWnd::StartBannerThread() {
  platform::ThreadHandle& banner = threads_[kBannerThreadSlot];
  // A fetch of an earlier attempt that still runs goes on serving this one.
  if (banner.IsSet() && !banner.Wait(0)) return false;
  // An error ends the fetch without banners: the skin's frames stay.
  return banner.Start("banner", [this, stop = attemptStop_] { FetchBannersOnce(stop); });
}

// ---- The finished page ------------------------------------------------------------------

void InstallUIMainWnd::ShowFailureView() {
  if (ui::Control* finish = FindControl(L"finish_label")) {
    finish->SetText(L"Install failed, please install again!");
  }
  for (const wchar_t* name : kFailureControls) SetVisible(this, name, true);
  if (ui::Control* start = FindControl(L"start_app")) {
    start->SetEnabled(true);
    start->SetText(GetLanguageText(L"install_page", L"retry_btn", GetCurrentLanguage()));
    start->SetVisible(true);
  }
  SetVisible(this, L"text_startshortcut", false);
  if (ProductConfig::AutoRun()) StartTimer(TIMER_AUTORUN_RETRY_ID, intervals_.autoRetryMs);
}

bool InstallUIMainWnd::FailureViewShown() const {
  for (const wchar_t* name : kFailureControls)
    if (!Visible(this, name)) return false;
  return true;
}

void InstallUIMainWnd::OnTryAgain() {
  LOG(INFO) << " User click try again button to retry";
  Event("Download", "8-1.ClickTryAgain", AttemptLabel());
  Funnel("Downloading", 0, "CoreFuncStart");
  SetRetried(true);
  // Straight to 0: SetInstallProgress never moves the bar back.
  if (auto* bar = dynamic_cast<ui::Progress*>(FindControl(L"install_progress"))) bar->SetValue(0);
  progressValue_.store(0);
  postedDownloadProgress_.store(0);
  BeginInstallTask();
}

void InstallUIMainWnd::LaunchInstalledProduct(bool onWindow) {
  // Where the checks settled the installation, which may differ from the edit's folder.
  const std::wstring folder = FinalInstallFolder();
  std::wstring extra;
  configure_->Read([&extra](const CConfigure& c) { extra = c.Extra_download_url; });
  const bool windowsProgram = extra.size() < 4 || extra.compare(extra.size() - 4, 4, L".exe") == 0;
  if (!windowsProgram) {
    // A plain file: show it in the file manager (its folder; no selection here).
    const std::wstring folderOfFile = EventLog()->GetWorkFolder();
    LOG(INFO) << " Open package folder: "
              << platform::ToUtf8(folderOfFile + L"/" + PackageFileName());
    if (onWindow) platform::ShellOpen(folderOfFile, nullptr);
    return;
  }
  // The animation needs this window; the .NET prompt must not hide behind it.
  LOG(INFO) << " Start the installed product: " << platform::ToUtf8(folder)
            << (onWindow ? "" : " (no window)");
  launchOnWindow_ = onWindow;
  launchGifDuration_ = onWindow ? product_.Int(L"Gif_duration") : 0;
  if (FuntionImpl::WillShowNetFrameCheck(folder)) launchGifDuration_ = 0;
  Event("Download", "7.ProgramLaunch", "");
  Funnel("Starting", 0, "CoreFuncStart");
  Funnel("Starting", 1, "ProgramLaunch");
  StartProductFromWindow();
}

// ---- The advice link ------------------------------------------------------------------

void InstallUIMainWnd::OpenAdviceLink() {
  Event("Download", "8-2.ClickInstallLink", AttemptLabel());
  std::wstring address = adviceLinkOverride_;
  if (address.empty()) {
    int32_t type = 0;
    std::vector<std::wstring> addresses;
    configure_->Read([&](const CConfigure& c) {
      type = c.Downloader_type;
      addresses = c.Download_url_list;
    });
    const bool wantCdn = type == 2;
    if (type != 1 && type != 2 && type != 3) return;
    for (const std::wstring& candidate : addresses) {
      const bool cdn = Contains(candidate, L"//cdn.") || Contains(candidate, L"//dl.");
      if (cdn == wantCdn) {
        address = candidate;
        break;
      }
    }
    if (address.empty()) return;
  }
  const std::wstring path = platform::GetModuleFilePath();
  const std::wstring name = path.substr(path.rfind(L'/') + 1);
  const size_t underscore = name.rfind(L'_');
  if (underscore != std::wstring::npos) {
    const size_t dot = name.rfind(L'.');
    const std::wstring channel = dot != std::wstring::npos && dot > underscore
                                     ? name.substr(underscore + 1, dot - underscore - 1)
                                     : std::wstring();
    address += L"?rnclid=" + channel + L"&package=" + name;
  }
  LOG(INFO) << " Open Advice Url: " << RedactedUrl(address);
  platform::ShellOpen(address, nullptr);
}

// ---- Closing -----------------------------------------------------------------------------

void InstallUIMainWnd::OnCloseButton() {
  const EnumMsgType kind = CloseDialogKind();
  if (kind == MsgFinish) {
    ShowWindow(false);
    PostMessage(ui::kMsgClose, 0, 0);
    return;
  }
  // What the flow posted while the question was open waits until the answer
  // is acted on: after a Yes the stop is raised first, and nothing queued
  // changes the page or starts the product any more.
  ++modalDepth_;
  if (ShowMessageBox(kind, std::wstring()) == 1) {
    RequestStop("the user confirmed closing");
    PostMessage(ui::kMsgClose, 0, 0);
  }
  --modalDepth_;
  ReplayDeferredMessages();
}

InstallUIMainWnd::CloseRow InstallUIMainWnd::ChooseCloseRow(int mainTab, int pageTab, int progress,
                                                            bool failureShown,
                                                            bool productStarted) {
  if (mainTab == 0 && pageTab == 0) {
    return {"close01", "BeforeDownload", "DurationFordownLoading", "UserCloses",
            CloseSince::kWindowStart};
  }
  if (mainTab == 1) {
    if (progress <= 84) {
      return {"close02", "Downloading", "DownloadDuration", "UserCloses",
              CloseSince::kInstallPress};
    }
    if (progress <= 90) {
      return {"close04", "Md5Check", "VerificationDuration", "UserVerificationUserCloses",
              CloseSince::kVerifyStart};
    }
    return {"close03", "Installing", "ActualTime", "UserCloses", CloseSince::kInstallerStart};
  }
  if (mainTab == 0 && pageTab == 1) {
    if (failureShown) return {"close05", "Installing", "", "", CloseSince::kNone};
    if (productStarted) return {"close07", "Starting", "", "", CloseSince::kNone};
    return {"close06", "Installing", "", "", CloseSince::kNone};
  }
  return {"", "", "", "", CloseSince::kNone};
}

// Every close request ends here, also one a message dialog posted and the
// one a termination signal sends (which asks nothing).
bool InstallUIMainWnd::OnClose() {
  LOG(INFO) << " InstallUIMainWnd close";
  RequestStop("the window closes");
  const CloseRow row =
      ChooseCloseRow(TabOf(this, L"main_tablayout"), TabOf(this, L"page_layout"), ProgressValue(),
                     Visible(this, L"text_fail_retry"), ProductStarted());
  if (EventLog()->GetDownloaderConfig() == 2) {
    // A hidden run ships this run's log with the close code.
    const std::wstring log = EventLog()->GetLogFilePath();
    const std::wstring parameters =
        L" -" + platform::FromUtf8(row.code) + L" " + log.substr(log.rfind(L'/') + 1);
    if (!platform::ShellExecuteSelfHidden(parameters)) LOG(INFO) << " close run not started";
  }
  uint32_t since = 0;
  switch (row.since) {
    case CloseSince::kWindowStart:
      since = windowStartTick_;
      break;
    case CloseSince::kInstallPress:
      since = installPressTick_.load();
      break;
    case CloseSince::kVerifyStart:
      since = verifyStartTick_.load();
      break;
    case CloseSince::kInstallerStart:
      since = installerStartTick_.load();
      break;
    case CloseSince::kNone:
      break;
  }
  if (row.since != CloseSince::kNone) {
    EventLog()->AddUserLog_funnelEx("RunningTime", row.durationName, row.reason,
                                    std::to_string(SecondsSince(since)), false);
  }
  Event("CrashRate", "Close", row.code);
  EventLog()->AddUserLog_funnel("Keypoint", row.stage, 0, "CorePublicModule", "Close", "null",
                                false, false);
  // The native window goes now; its final message ends the loop.
  return true;
}
