/*
 * Drives the installer's main window. The constructor builds its own copy of configure.xml for the
 * flow thread and a CConfigure from that copy's ids. InitWindow runs the startup sequence:
 * controls, install folder, an early configuration fetch in a worker slot, startup telemetry, icon
 * and language. The destructor stops and joins every worker before clearing its registrations.
 * RequestStop sets the shared close request that the fetch is given, and JoinThreads waits on each
 * slot in slices so that a termination signal cuts the wait short.
 */
#include "Common/install_ui_mainwnd.h"

#include <cstdio>

#include "Common/ProcessExit.h"
#include "Common/ProcessState.h"
#include "Common/ProgramIcon.h"
#include "FuntionImpl.h"
#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/StopRequest.h"
#include "platform/System.h"
#include "platform/TerminationSignal.h"
#include "reportsdk/IWebLog.h"
#include "uitoolkit/ControlSearch.h"
#include "uitoolkit/MarkupBuilder.h"

InstallUIMainWnd::InstallUIMainWnd()
    : attemptStop_(std::make_shared<platform::StopRequest>(&closeRequest_)),
      // A tree of its own, so that the flow thread never reads the window's controls.
      productTree_(ui::BuildFreeStandingTree(L"configure\\configure.xml")),
      product_(productTree_.get()),
      configure_(std::make_unique<CConfigure>(
          product_.Int(L"Downloader_id"), product_.Int(L"Language_id"), product_.Int(L"Site_id"))) {
  configure_->loadFromProductConfig(productTree_.get(), false);
}

void InstallUIMainWnd::SetProductLabelForTesting(const std::wstring& key,
                                                 const std::wstring& text) {
  if (ui::Control* label = productTree_ ? ui::FindControl(productTree_.get(), key) : nullptr) {
    label->SetText(text);
  }
}

InstallUIMainWnd::~InstallUIMainWnd() {
  // A worker still running uses this object: it may only go once they all
  // have ended, and a worker that never does ends the process instead.
  RequestStop("the window is destroyed");
  if (!JoinThreads(kThreadExitWaitMs)) LeaveProcessNow("a worker thread of the window still runs");
  // Cleared only after the join, so no worker can still be using these registrations.
  RegisterDownloadProgress(nullptr);
  CSingleUserLog::GetInstance()->RegisterMainWindow(nullptr);
  // Starts the hidden run that delivers the telemetry backlog.
  DestroyReportObj();
}

void InstallUIMainWnd::RequestStop(const char* why) {
  // The exchange logs only the first reason, but the request is made on every call.
  if (!stopLogged_.exchange(true)) LOG(INFO) << " Stop requested: " << why;
  closeRequest_.Request();
}

std::wstring InstallUIMainWnd::GetWindowClassName() const {
  return process_state::g_mainWindowClassName.empty() ? L"MV_UI_Frame"
                                                      : process_state::g_mainWindowClassName;
}

void InstallUIMainWnd::InitWindow() {
  LOG(INFO) << " InstallUIMainWnd InitWindow";
  CSingleUserLog::GetInstance()->RegisterMainWindow(this);
  windowStartTick_ = platform::GetTickCount();
  // Reset on each InitWindow, so the window starts as not retried and with no known package size.
  retried_.store(false);
  totalPackageSize_.store(0);
  CountCarouselFrames();
  LookUpControls();
  ReadProductChoices();
  defaultInstallFolder_ = ProgramFilesFolder() + L"/Vornik";
  SetInstallFolder(defaultInstallFolder_);
  StartConfigurationFetch();
  CreateProgressEvent();
  LogDownloaderInfo();
  FuntionImpl::GetSystemRegion();
  LogProductConfigRequest();
  SendStartupEvents();
  SetProgramIcon();
  StartLanguage();
  SendShowTimeEvent();
  // Stored after every startup step, so a reader that sees true knows InitWindow has finished its
  // setup.
  windowCreated_.store(true);
  // The taskbar's progress has no stand-in here.
  if (ProductConfig::AutoRun()) StartTimer(TIMER_AUTORUN_INSTALL_ID, intervals_.autoInstallMs);
}

void InstallUIMainWnd::StartConfigurationFetch() {
  // When a starter is installed it alone starts the slot; no thread is started here.
  if (workerStarter_) {
    workerStarter_(kConfigThreadSlot);
    return;
  }
  // A start failure is only logged; the window goes on without the early fetch.
  if (!threads_[kConfigThreadSlot].Start("download configuration",
                                         [this] { AsyncGetCbsInfoThreadFunc(this); })) {
    LOG(INFO) << " The early download-configuration fetch could not start";
  }
}

void InstallUIMainWnd::AsyncGetCbsInfoThreadFunc(InstallUIMainWnd* window) {
  // The language is passed as a callback, read when the fetch asks for it rather than fixed at
  // start.
  window->configure_->AsyncGetCbsInfo([window] { return window->GetCurrentLanguage(); },
                                      &window->closeRequest_);
}

std::wstring InstallUIMainWnd::GetProductVersion() const {
  std::wstring version;
  configure_->Read([&version](const CConfigure& c) { version = c.Software_version; });
  return version;
}

EnumLanguage InstallUIMainWnd::GetCurrentLanguage() const {
  return static_cast<EnumLanguage>(language_.load());
}

void InstallUIMainWnd::LogDownloaderInfo() {
  const FuntionImpl::FileProductInfo info =
      FuntionImpl::GetFileProductInfo(platform::GetModuleFilePath());
  LOG(INFO) << " Downloader info: " << platform::ToUtf8(info.productVersion) << "("
            << platform::ToUtf8(info.productName)
            << "), 64Bit: " << (FuntionImpl::IsWow64() ? "True" : "False")
            << ", proc_id=" << platform::GetCurrentProcessId();
  const double scale = FuntionImpl::GetDisplayMode(&screenWidth_, &screenHeight_);
  LOG(INFO) << " Screen: " << screenWidth_ << "*" << screenHeight_ << ", " << scale;
}

void InstallUIMainWnd::LogProductConfigRequest() {
  LOG(INFO) << " Request For Product Config -- [Downloader Id]: " << product_.Int(L"Downloader_id")
            << " [Site Id]: " << product_.Int(L"Site_id")
            << " [Language Id]: " << product_.Int(L"Language_id");
}

// The event lives as long as the window, so creating it cannot fail here;
// it starts unsignalled for every window.
void InstallUIMainWnd::CreateProgressEvent() {
  LOG(INFO) << " CreateEvent successfully ";
  progressFinish100_.Reset();
}

void InstallUIMainWnd::SendStartupEvents() {
  CSingleUserLog* log = CSingleUserLog::GetInstance();
  log->AddUserLog("CrashRate", "Start", "");
  log->AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Start", "null", false, false);
  SendMachineEventsOnce();
  log->AddUserLog("Download", "1.Launch", "");
  log->AddUserLog_funnel("CoreFuncEvent", "BeforeDownload", 0, "Download", "CoreFuncStart", "null",
                         false, false);
  log->AddUserLog_funnel("CoreFuncEvent", "BeforeDownload", 1, "Download", "Launch", "null", false,
                         false);
  log->AddUserLog_funnel("CoreFuncEvent", "BeforeDownload", 0, "Download", "CoreFuncEnd", "null",
                         false, false);
}

void InstallUIMainWnd::SendShowTimeEvent() {
  CSingleUserLog* log = CSingleUserLog::GetInstance();
  const uint32_t elapsed = platform::GetTickCount() - windowStartTick_;
  log->AddUserLog("Other", "ClickToShowTime", std::to_string(static_cast<int>(elapsed)).c_str());
}

// The machine's facts are reported once per machine, marked in the registry.
void InstallUIMainWnd::SendMachineEventsOnce() {
  static const wchar_t kKey[] = L"SOFTWARE\\Merovalent\\Downloader2.5.0";
  std::wstring marker;
  // A non-empty GA_PC marker means the events were sent before; the marker is written last, so a
  // run that stops earlier sends them again.
  if (platform::RegQueryString(platform::HKEY_LOCAL_MACHINE, kKey, L"GA_PC", &marker) &&
      !marker.empty()) {
    return;
  }
  CSingleUserLog* log = CSingleUserLog::GetInstance();
  float version = 0;
  const std::string os =
      FuntionImpl::GetOSName(&version) + (FuntionImpl::IsWow64() ? " 64bit" : " 32bit");
  log->AddUserLog("PC", "SysOS", os.c_str());
  log->AddUserLog("PC", "SysLanguage", FuntionImpl::GetLocaleName().c_str());
  char resolution[32];
  // snprintf truncates to the 32-byte buffer rather than overrunning it.
  std::snprintf(resolution, sizeof resolution, "%d*%d", screenWidth_, screenHeight_);
  log->AddUserLog("PC", "SysScreenResolution", resolution);
  platform::RegSetString(platform::HKEY_LOCAL_MACHINE, kKey, L"GA_PC", L"1");
}

void InstallUIMainWnd::OnFinalMessage() { ui::PostQuitMessage(); }

bool InstallUIMainWnd::WaitForAllThreadExit(uint32_t waitMs) {
  LOG(INFO) << "InstallUIMainWnd WaitForAllThreadExit";
  return JoinThreads(waitMs);
}

bool InstallUIMainWnd::JoinThreads(uint32_t waitMs) {
  bool allEnded = true;
  // Each slot may take up to waitMs, so the whole join can last the number of set slots times
  // waitMs.
  for (size_t slot = 0; slot < threads_.size(); ++slot) {
    platform::ThreadHandle& thread = threads_[slot];
    if (!thread.IsSet()) continue;
    // In slices, so that a termination signal ends the wait.
    const bool ended = platform::WaitSliced(
        [&thread](uint32_t sliceMs) {
          // A slice ends the wait when the thread has ended or a termination signal has come.
          return thread.Wait(sliceMs) || platform::TerminationSignalled();
        },
        waitMs, nullptr);
    // A slot counts as ended only when the wait succeeded and the handle is no longer set; a wait
    // cut short by a termination signal leaves the handle set.
    if (ended && !thread.IsSet()) continue;
    if (platform::TerminationSignalled()) {
      LOG(INFO) << " worker thread " << slot << " not waited for: a termination signal came";
    } else {
      LOG(INFO) << " worker thread " << slot << " did not end in " << waitMs << " ms";
    }
    // Goes on with the remaining slots rather than returning, so every slot is waited on and
    // logged.
    allEnded = false;
  }
  return allEnded;
}
