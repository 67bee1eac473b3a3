// InstallUIMainWnd: the installer's main window.
//
// Lives on the UI thread. It owns up to six worker-thread handles (the
// configuration fetch, the banner thread, the install flow thread); the entry
// joins them through WaitForAllThreadExit after the message loop has ended,
// so the object must outlive the loop, and may only be destroyed once that
// wait has seen every thread end.
//
// Stopping: the window keeps one stop request (CloseRequest) that its close
// handler raises for every close (a confirmed Cancel, the close after the
// end, a termination signal), and makes one stop request per installation
// attempt from it (AttemptStop). Everything an attempt runs observes it: the
// configuration fetch, the download rounds with their transfers, the banner
// thread and its pictures, the verification and the wait for the progress
// bar's end. Before the product installer starts, a stop ends the attempt
// within about a second, leaves the task file for the next start to resume
// and installs and starts nothing; a running product installer is never
// killed: the flow waits for it within its time limit and then starts
// nothing.
//
// The install flow (install_ui_mainwnd_flow.cpp, install_ui_mainwnd_install.cpp)
// runs on its own thread and talks to the window through the fields below:
// single-writer flags and ticks (atomics), the configuration record (its own
// lock), texts behind stateMutex_, and messages posted to the UI thread. It
// reads the product configuration from a tree of its own, never from the
// window's controls. A window that was never created (tests) runs the flow
// all the same; its posted messages go to the flow message sink.
//
// The settings page (install_ui_mainwnd_settings.cpp) keeps the flow's copy
// of the install folder (InstallFolderText) equal to install_file_path_edit:
// every program write goes through SetInstallFolder, and the user's typing
// arrives as the edit's "textchanged" notification, which refreshes the copy.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CConfigure.h"
#include "DownLoadImpl.h"
#include "IDownloadProgress.h"
#include "MainWindowLanguage.h"
#include "ProductConfig.h"
#include "SingleUserLog.h"
#include "dialogs/EnumMsgType.h"
#include "platform/ManualResetEvent.h"
#include "platform/StopRequest.h"
#include "platform/ThreadHandle.h"
#include "uitoolkit/WindowBase.h"

namespace ui {
class Option;
}

class InstallUIMainWnd : public ui::WindowBase, public IUserLogWindow, public IDownloadProgress {
 public:
  static constexpr size_t kThreadSlots = 6;
  static constexpr uint32_t kThreadExitWaitMs = 600000;
  // The early download-configuration fetch's thread slot.
  static constexpr size_t kConfigThreadSlot = 0;
  // The flow's thread slot.
  static constexpr size_t kInstallThreadSlot = 2;
  // How long a new attempt waits for the last one's flow to end after its
  // final message (which is that flow's last act).
  static constexpr uint32_t kLastFlowWaitMs = 5000;
  static constexpr int kDownloadRounds = 12;

  // Reads the product configuration of the skin package and makes the
  // configuration record from its ids.
  InstallUIMainWnd();
  ~InstallUIMainWnd() override;

  // Waits for each set worker-thread handle in slot order, at most
  // waitMs each; a termination signal (platform::TerminationSignalled) ends
  // the wait. True when every thread has ended; false when one is still
  // running, which still uses this window: the window must then never be
  // destroyed (the entry ends the process instead).
  bool WaitForAllThreadExit(uint32_t waitMs = kThreadExitWaitMs);

  // Raised for good when the window closes; the parent of every attempt's
  // stop request. Raise it through RequestStop. Any thread.
  bool StopRequested() const { return closeRequest_.IsRequested(); }
  // Raises the stop of every attempt (logged with why, once). Any thread.
  void RequestStop(const char* why);
  // The stop request of the current (or the last) attempt; a fresh one for
  // each BeginInstallTask. The flow thread and tests.
  platform::StopRequest* AttemptStop() const { return attemptStop_.get(); }

  platform::ThreadHandle& ThreadSlot(size_t index) { return threads_.at(index); }

  // What the event logger reads of the window (any thread): the download
  // configuration's version text (empty until one is loaded) and the
  // interface language.
  std::wstring GetProductVersion() const override;
  EnumLanguage GetCurrentLanguage() const override;

  // The engine's progress of the main download (the flow's thread).
  void UpdateDownloadProgress(int64_t downloaded, int64_t total) override;

  // ---- The install flow -------------------------------------------------------

  // Thread entry of one installation attempt; window is the InstallUIMainWnd.
  static unsigned InstallThreadFunc(void* window);
  // Starts the flow thread in its slot (the previous attempt has ended). An
  // error (exception) that ends the flow's body ends the attempt through
  // EndFailedFlow, never the process.
  bool StartInstallThread();
  // The defined end of a flow that an error ended (the flow's thread): when
  // the flow had posted no outcome yet and the attempt is not stopped, posts
  // WM_INSTALL_TIMEOUT once the installer had started, else
  // WM_DOWNLOAD_FAILED with kFlowFault, so that the window shows the
  // failure instead of waiting on the running page.
  void EndFailedFlow();
  // The address to download from: the first of the list without the
  // CDN/service marker, or empty. mode is not looked at.
  std::wstring checkRemotePath(std::vector<std::wstring> addresses, int mode);
  // Deletes the package, task and record files of the download folder.
  void ClearAPPData();
  // The installation folder: the folder text, with "/" and the product name
  // appended unless the text holds the name already.
  std::wstring BuildInstallPath() const;
  // The product installer's file name: the embedded Extra_download_url's
  // file name without its extension, "_", the configuration's
  // Software_version, and ".exe" or ".apk".
  std::wstring PackageFileName() const;
  // Logs the user's proxy settings (the download does not use them), with
  // the user information of the proxy's address hidden.
  void GetIEProxyConfig();
  // The product installer's command line (its arguments): the silent
  // switches, /DIR= with FinalInstallFolder, /LANG=, /LOG= and /sptrack.
  // Empty, logged, when the folder or the log path holds a double quote (or
  // ends in a backslash): such a value would split its quoted argument, and
  // nothing is started then.
  std::wstring InstallerCommandLine();
  // The product's main program in double quotes: FinalInstallFolder and the
  // configuration's Process_name (the product configuration's when that is
  // empty; a product configuration name that is a path counts as empty).
  std::wstring QuotedMainProgramPath() const;

  // ---- State shared with the flow (any thread) ---------------------------------

  CConfigure& Configure() { return *configure_; }
  const ProductConfig& Product() const { return product_; }
  void SetInstallFolderText(const std::wstring& text);
  std::wstring InstallFolderText() const;
  std::wstring UsedDownloadAddress() const;
  void SetCurrentLanguage(EnumLanguage language) { language_.store(language); }
  void SetRetried(bool retried) { retried_.store(retried); }
  bool Retried() const { return retried_.load(); }
  int VerifyOver() const { return verifyOver_.load(); }
  int InstallerFinished() const { return installerFinished_.load(); }
  uint32_t InstallerStartTick() const { return installerStartTick_.load(); }
  uint32_t VerifyStartTick() const { return verifyStartTick_.load(); }
  void SetInstallPressTick(uint32_t tick) { installPressTick_.store(tick); }
  // The progress bar's value, 0 to 100, kept by the window's timers.
  void SetProgressValue(int value) { progressValue_.store(value); }
  int ProgressValue() const { return progressValue_.load(); }
  // Set when the progress bar has reached its end.
  platform::ManualResetEvent& ProgressFinish100() { return progressFinish100_; }
  int64_t TotalPackageSize() const { return totalPackageSize_.load(); }
  // The language whose product page opens after the installation; -1: the
  // interface language.
  void SetProductPageLanguage(int language) { productPageLanguage_.store(language); }
  bool ProductStarted() const { return productStarted_.load(); }

  // ---- The settings page (UI thread) ----------------------------------------------

  static constexpr int kWindowWidth = 650;
  static constexpr int kPanelClosedHeight = 360;
  static constexpr int kPanelOpenHeight = 560;
  // The fold-out panel's tabs.
  static constexpr int kLicenceTab = 0;
  static constexpr int kSettingsTab = 1;

  // What one press on a panel switch does: the tab to select (-1: none),
  // the window height and the switch's flag afterwards.
  struct PanelStep {
    int selectTab;
    int height;
    bool flag;
  };
  // flag: the switch's flag; shownTab: the panel's selected tab; tab: the
  // switch's own tab.
  static PanelStep NextPanelStep(bool flag, int shownTab, int tab);
  // Opens or closes the fold-out panel for the switch of tab (kSettingsTab:
  // install_setting, kLicenceTab: license_link), each with its process-wide flag.
  void ToggleSettingsPanel(int tab);
  static void ResetSettingsPanelFlagsForTesting();

  // Applies the interface language to the window's controls.
  void ApplyLanguage();
  // The formats of the current language file (progress, space labels).
  const LanguageFormats& Formats() const { return formats_; }
  // The folder the settings page starts with: Program Files, then "Vornik".
  const std::wstring& DefaultInstallFolder() const { return defaultInstallFolder_; }
  static std::wstring ProgramFilesFolder();
  // A folder the user picked, with "Vornik" added unless it holds it already.
  static std::wstring AddProductFolder(const std::wstring& chosen);
  // Puts text into install_file_path_edit and the flow's copy.
  void SetInstallFolder(const std::wstring& text);
  // Asks the user for the install folder (the folder picker).
  void BrowseInstallFolder();
  // Measures the free space of folder's drive and fills the space labels;
  // false (labels unchanged) when the query fails.
  bool UpdateSpaceLabels(const std::wstring& folder);
  double FreeGigabytes() const { return freeGigabytes_; }
  // The carousel frames found in the skin ("skin\\anima\\%d.png" from 1).
  int CarouselFrameCount() const { return carouselFrames_; }
  const std::vector<ui::Option*>& PageIndicators() const { return pageIndicators_; }

  // ---- Pre-install checks (UI thread; install_ui_mainwnd_checks.cpp) -----------------

  // True when the product is not running (the installation may go on).
  bool AppIsRunning();
  // True when every check passed and the window shows the running page.
  bool IsCorrectInstallPath();
  // 1: room enough (also for size 0); -1: the download drive is short;
  // -2: the install drive is short. freeBytes receives the short drive's free bytes.
  int EnoughFreeSpace(bool flag, int64_t size, uint64_t* freeBytes);
  // True when a solid-state drive should be offered; its letter is kept.
  bool NeedSuggestSSD(int64_t size);
  // Stops the sibling service the product needs stopped; the result is ignored.
  int StopSiblingService();
  // The folder the installer installs into, settled by the checks (any thread);
  // BuildInstallPath while the checks have not run.
  std::wstring FinalInstallFolder() const;
  // The solid-state drive root NeedSuggestSSD chose last; empty before.
  std::wstring SuggestedSSDDrive() const;
  // True when the registry's PendingFileRenameOperations names something
  // inside path (path followed by "/"), to be renamed or deleted at restart.
  static bool IsPendingRenameTarget(const std::wstring& path);
  // The service stopped before the installation for a Software_id; null: none.
  static const wchar_t* SiblingServiceName(int32_t softwareId);
  // The overall limit of StopSiblingService's wait for the service to stop.
  static constexpr uint32_t kServiceStopLimitMs = 20000;
  void SetServiceStopLimitForTesting(uint32_t ms) { serviceStopLimitMs_ = ms; }
  // Stands in for the product configuration's SuggestSSD; -1: read it again.
  void SetSuggestSSDForTesting(int32_t value) { suggestSSDForTesting_ = value; }

  // ---- Carousel, banners, launch window (install_ui_mainwnd_carousel.cpp) -----------

  static constexpr uint32_t TIMER_CAROUSEL_ID = 2000;
  static constexpr uint32_t kCarouselIntervalMs = 7000;
  // Thread entry of the banner fetch; window is the InstallUIMainWnd.
  static unsigned GetCbsBanner(void* window);
  // Starts the banner fetch in its slot unless an earlier one still runs
  // (true when started). An error (exception) that ends the fetch leaves
  // the skin's frames, never ends the process.
  bool StartBannerThread();
  // Builds the carousel from the skin's frames (once) and starts it on page 1.
  void StartCarousel();
  void StopCarouselTimer();
  // TIMER_CAROUSEL_ID: the next page indicator.
  void OnCarouselTick();
  // WM_BANNERS_READY: rebuilds the carousel from the fetched banners.
  void OnBannersReady();
  bool BannersReady() const;
  // Hides this window and shows the launch window until the product started.
  void ShowLaunchWindow();
  // The carousel's current page (1-based; 0 before it starts).
  int CarouselPage() const { return carouselPage_; }
  // The banner thread's pause between its request attempts (100 ms).
  void SetBannerPauseForTesting(std::function<void(uint32_t ms)> pause) {
    bannerPause_ = std::move(pause);
  }
  // The banners stored by the banner thread, by sort number (any thread).
  std::vector<int> StoredBannerSorts() const;
  // Lets the banner thread run again in this process (it runs once).
  static void ResetBannerThreadForTesting();

  // ---- Running page, progress, final pages, close ------------------------------------
  // (install_ui_mainwnd_progress.cpp, install_ui_mainwnd_running.cpp; UI thread)

  static constexpr uint32_t TIMER_VERIFYPROGRESS_ID = 1920;
  static constexpr uint32_t TIMER_INSTALLPROGRESS_ID = 1921;
  static constexpr uint32_t TIMER_FIRSTPROGRESS_ID = 1922;
  static constexpr uint32_t TIMER_ATLASTPROGRESS_ID = 1923;
  static constexpr uint32_t TIMER_AUTORUN_INSTALL_ID = 666;
  static constexpr uint32_t TIMER_AUTORUN_RETRY_ID = 888;
  static constexpr size_t kBannerThreadSlot = 1;
  // The window's own messages: a download value that raises the bar (wParam),
  // and the automatic start of the product after a successful installation.
  static constexpr uint32_t kMsgDownloadProgress = ui::kMsgUser + 1;
  static constexpr uint32_t kMsgAutoStart = ui::kMsgUser + 2;
  // The download phase's end on the bar.
  static constexpr int kDownloadProgressEnd = 85;
  // The system's shortest timer interval, for an estimate of nothing.
  static constexpr uint32_t kShortestTimerMs = 10;

  struct TimerIntervals {
    uint32_t firstMs = 1000;
    uint32_t verifyMs = 2000;
    uint32_t atLastMs = 500;
    uint32_t autoInstallMs = 2000;
    uint32_t autoRetryMs = 1000;
    // 0: the install-time estimate's interval.
    uint32_t installMs = 0;
  };
  // The bar's value for a download report: downloaded / total * 85, truncated,
  // 0 for a negative result or a total that is not positive, at most 85.
  static int DownloadProgressValue(int64_t downloaded, int64_t total);
  struct InstallEstimate {
    int64_t seconds;       // from the package size
    int64_t extraSeconds;  // the configuration's Additional_time
    uint32_t intervalMs;   // of TIMER_INSTALLPROGRESS_ID
  };
  static InstallEstimate EstimateInstallTime(int64_t totalBytes, int32_t additionalSeconds);
  // What the close handler reports for the window's state.
  enum class CloseSince { kNone, kWindowStart, kInstallPress, kVerifyStart, kInstallerStart };
  struct CloseRow {
    const char* code;
    const char* stage;
    const char* durationName;
    const char* reason;
    CloseSince since;
  };
  static CloseRow ChooseCloseRow(int mainTab, int pageTab, int progress, bool failureShown,
                                 bool productStarted);

  // Logs " ShowMsgBox: " and shows the message dialog modal over this window;
  // 1 or 2 as the dialog answers (-1 without a display).
  int ShowMessageBox(EnumMsgType kind, const std::wstring& text);
  // 0: the flow started; -1: a check stopped it.
  int BeginInstallTask();
  void ShowFailureView();
  bool FailureViewShown() const;
  // The only way the bar moves; it never moves back.
  void SetInstallProgress(int value);
  void OnTimer(uint32_t id);
  bool HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  // MsgCancel until the installation reached a final state, then MsgFinish.
  EnumMsgType CloseDialogKind() const { return static_cast<EnumMsgType>(closeDialogKind_.load()); }

  using MessageBoxFunction = std::function<int(EnumMsgType kind, const std::wstring& text)>;
  // Answers the window's dialogs instead of showing them.
  void SetMessageBoxForTesting(MessageBoxFunction answer) { messageBox_ = std::move(answer); }
  void SetTimerIntervalsForTesting(const TimerIntervals& intervals) { intervals_ = intervals; }
  // Starts the early configuration fetch (kConfigThreadSlot), the banner fetch
  // (kBannerThreadSlot) and the flow (kInstallThreadSlot) instead of their
  // threads.
  using WorkerStarter = std::function<void(size_t slot)>;
  void SetWorkerStarterForTesting(WorkerStarter start) { workerStarter_ = std::move(start); }
  // The start-time events go out once per process.
  static void ResetStartTimeEventForTesting();
  // The flags the flow thread writes.
  void SetFlowFlagsForTesting(int verifyOver, int installerFinished) {
    verifyOver_.store(verifyOver);
    installerFinished_.store(installerFinished);
  }

  // ---- For tests ------------------------------------------------------------------

  using FlowMessageSink = std::function<void(uint32_t message, uintptr_t wParam)>;
  // Receives the flow's messages instead of the window's queue.
  void SetFlowMessageSinkForTesting(FlowMessageSink sink) { flowSink_ = std::move(sink); }
  // Replaces the text of a product configuration label (as a package with
  // that text would carry it). Before any worker thread starts.
  void SetProductLabelForTesting(const std::wstring& key, const std::wstring& text);
  // The length of one wait for the product installer (1000 ms).
  void SetInstallerWaitPassMsForTesting(uint32_t ms) { installerWaitPassMs_ = ms; }
  // Runs on the flow thread between the package's check and its start.
  void SetBeforeInstallerStartForTesting(std::function<void(const std::wstring& packagePath)> hook) {
    beforeInstallerStart_ = std::move(hook);
  }
  // The download's waits (the 60 s stall limit and the others).
  void SetSupervisionSettingsForTesting(const SupervisionSettings& settings) {
    supervision_ = settings;
  }

 protected:
  std::wstring GetWindowClassName() const override;
  std::wstring GetSkinFile() const override { return L"InstallMainWnd.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notification& notification) override;
  void OnClick(const ui::Notification& notification) override;
  void OnItemSelect(const ui::Notification& notification) override;
  // The carousel's page indicators.
  void OnSelectChanged(const ui::Notification& notification) override;
  bool OnClose() override;
  void OnFinalMessage() override;

 private:
  // Joins every set thread slot, at most waitMs each; true when all ended.
  bool JoinThreads(uint32_t waitMs);
  void LogDownloaderInfo();
  void LogProductConfigRequest();
  void SendStartupEvents();
  void SendShowTimeEvent();
  // InitWindow's steps of the settings page.
  void CountCarouselFrames();
  void LookUpControls();
  void ReadProductChoices();
  void CreateProgressEvent();
  void StartLanguage();
  // The language list's choice becomes the interface language.
  void OnLanguageSelected(int index);
  void SendMachineEventsOnce();

  // The flow's steps.
  void RunInstallFlow();
  // True (logged with phase) once the attempt's stop request is raised.
  bool AttemptStopped(const char* phase) const;
  // Waits at a phase that VORNIK_TEST_HOLD names (end-to-end tests only).
  void HoldForTesting(const char* phase) const;
  // The download configuration, fetched while the settings page shows, so
  // that Install finds it (and its checks can use it); ends at the window's
  // stop and parses nothing once the flow has begun.
  void StartConfigurationFetch();
  static void AsyncGetCbsInfoThreadFunc(InstallUIMainWnd* window);
  static constexpr uint32_t kTestHoldMs = 60000;
  std::wstring ChooseDownloadAddress();
  void ReconcileEarlierDownload(const std::wstring& packagePath);
  int RunDownloadRounds(const std::wstring& address, const std::wstring& packagePath);
  // The package is held open from its check to its start (OpenedFile.h).
  bool Verify(const platform::OpenedFile& package, const std::wstring& packagePath);
  void InstallAndLaunch(const platform::OpenedFile& package, const std::wstring& packagePath);
  void SendProductPage();
  void RestartUnattended(const std::wstring& packagePath);
  void FinishStoppedInstallation(const std::wstring& softwareName);
  void PostFlowMessage(uint32_t message, uintptr_t wParam = 0);
  // Keeps the flow's stage from the messages it posts (PostFlowMessage).
  void NoteFlowMessage(uint32_t message);
  std::string AttemptLabel() const { return Retried() ? "Retry" : "First"; }
  std::wstring DownloadFolder() const;
  void StartProductFromWindow();

  // Declared first, so that they are destroyed last.
  platform::StopRequest closeRequest_;
  std::shared_ptr<platform::StopRequest> attemptStop_;
  std::atomic<bool> stopLogged_{false};

  std::array<platform::ThreadHandle, kThreadSlots> threads_;
  uint32_t windowStartTick_ = 0;
  int32_t screenWidth_ = 0;
  int32_t screenHeight_ = 0;

  std::unique_ptr<ui::Control> productTree_;  // the product configuration's labels
  ProductConfig product_;
  std::unique_ptr<CConfigure> configure_;

  mutable std::mutex stateMutex_;  // guards the texts below
  std::wstring installFolderText_;
  std::wstring usedDownloadAddress_;

  std::atomic<int> language_{0};
  std::atomic<bool> retried_{false};
  std::atomic<int> verifyOver_{0};
  std::atomic<int> installerFinished_{0};
  // How far the current flow got, for EndFailedFlow.
  static constexpr int kFlowRunning = 0;
  static constexpr int kFlowInstallerStarted = 1;
  static constexpr int kFlowOutcomePosted = 2;
  std::atomic<int> flowStage_{kFlowRunning};
  std::atomic<uint32_t> verifyStartTick_{0};
  std::atomic<uint32_t> installerStartTick_{0};
  std::atomic<uint32_t> installPressTick_{0};
  std::atomic<uint32_t> downloadEndTick_{0};
  std::atomic<int> progressValue_{0};
  std::atomic<int64_t> totalPackageSize_{0};
  std::atomic<int> productPageLanguage_{-1};
  std::atomic<bool> productStarted_{false};
  platform::ManualResetEvent progressFinish100_;

  // The settings page (UI thread).
  std::wstring defaultInstallFolder_;
  LanguageFormats formats_;
  double freeGigabytes_ = 0;
  int carouselFrames_ = 0;
  std::vector<ui::Option*> pageIndicators_;

  FlowMessageSink flowSink_;
  uint32_t installerWaitPassMs_ = 1000;
  std::function<void(const std::wstring& packagePath)> beforeInstallerStart_;
  SupervisionSettings supervision_;

  // Running page, progress, final pages, close (UI thread unless noted).
  intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                         bool& handled) override;
  void OnInstallPressed();
  void OnCloseButton();
  void OnTryAgain();
  // The success view's Start: the product, or the folder of a plain file.
  // onWindow false: the flow's thread without a window (no animation, no dialog).
  void LaunchInstalledProduct(bool onWindow);
  void OpenAdviceLink();
  // Stops the carousel, shows the finished page and stops asking at close.
  void EnterFinalState();
  void StartInstallEstimate();
  void OnVerifyTick();
  void OnInstallTick();
  void OnAtLastTick();
  void StartTimer(uint32_t id, uint32_t elapseMs);
  void RestartAutoRetry();
  // Flow messages that arrive while a question is open wait here (UI thread).
  static bool ChangesPage(uint32_t message);
  void ReplayDeferredMessages();
  // HandleCustomMessage's work for one message, at once.
  void HandleFlowMessage(uint32_t message, uintptr_t wParam);
  // True while the flow thread of an attempt has not ended (UI thread).
  bool AttemptRunning();
  struct DeferredMessage {
    uint32_t message;
    uintptr_t wParam;
  };
  std::deque<DeferredMessage> deferred_;
  int modalDepth_ = 0;
  // The interface language into the installed product's settings.
  void WriteProductLanguage();

  std::atomic<int> closeDialogKind_{MsgCancel};
  // The highest download value handed to the UI thread (download thread).
  std::atomic<int> postedDownloadProgress_{0};
  std::atomic<bool> windowCreated_{false};
  int launchGifDuration_ = 0;
  bool launchOnWindow_ = false;
  TimerIntervals intervals_;
  MessageBoxFunction messageBox_;
  WorkerStarter workerStarter_;
  // Replaces the advice link's address when not empty (nothing sets it).
  std::wstring adviceLinkOverride_;

  // Pre-install checks (UI thread, apart from the mutex-guarded texts).
  // The space checks, the SSD offer and the folder creation of IsCorrectInstallPath.
  bool CheckSpaceAndDrive(int64_t size);
  bool PrepareInstallFolder();
  // The product's folder name that the install folder gets: the server's
  // Software_name when the configuration came from the server, else the
  // product configuration's (as it stands, so that a bad one is refused).
  std::wstring ProductFolderName() const;
  mutable std::mutex checksMutex_;  // guards the two texts below
  std::wstring finalInstallFolder_;
  std::wstring ssdDrive_;
  uint32_t serviceStopLimitMs_ = kServiceStopLimitMs;
  int32_t suggestSSDForTesting_ = -1;

  // Carousel and banners (UI thread, apart from the banner map and the flag).
  void ShowCarouselStep(const std::wstring& imageName);
  // The banner thread's work, once per process; stop is the attempt's that
  // started it (kept alive by the thread).
  void FetchBannersOnce(std::shared_ptr<platform::StopRequest> stop);
  std::shared_ptr<class CAnima> anima_;
  int carouselPage_ = 0;
  uint32_t slideStartTick_ = 0;
  mutable std::mutex bannerMutex_;  // guards banners_
  std::map<int, std::shared_ptr<const struct BannerRecord>> banners_;
  std::atomic<bool> bannersReady_{false};
  std::function<void(uint32_t ms)> bannerPause_;
};
