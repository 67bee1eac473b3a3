// Install, the flow's final messages and the finished pages: dialogs,
// failure view, Try again, the advice link and the unattended timers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/DownloadSource.h"
#include "Common/FlowMessages.h"
#include "LanguageText.h"
#include "RunningPageFixture.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/Option.h"

namespace running_page_test {
namespace {

using Window = InstallUIMainWnd;

TEST_F(RunningPageTest, DisagreeingLeavesTheSettingsPageWithTheEventsSent) {
  static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->Select(false, false);
  answer_ = 2;
  window_->Click(L"install_btn");
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgAgree});
  EXPECT_EQ(Tab(L"main_tablayout"), 0);
  EXPECT_TRUE(workers_.empty());
  EXPECT_TRUE(report_.HasEvent("Download", "2.DownStart", ""));
  EXPECT_EQ(report_.FunnelsWith("\"Disagree\""), 1u);
  EXPECT_TRUE(log_.Contains("not agree Privacy Policy and User License Agreement"));
  EXPECT_TRUE(report_.Labels("Other", "SetLanguage").empty());
  EXPECT_FALSE(static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->IsSelected());
}

TEST_F(RunningPageTest, AgreeingStartsTheAttemptOnTheRunningPage) {
  static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->Select(false, false);
  answer_ = 1;
  window_->SetInstallFolder(L"/srv/elsewhere");
  window_->Click(L"install_btn");
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgAgree});
  EXPECT_EQ(report_.FunnelsWith("\"Agree and install\""), 1u);
  EXPECT_TRUE(static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->IsSelected());
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  EXPECT_EQ(Tab(L"page_layout"), 1);
  EXPECT_EQ(workers_, (std::vector<size_t>{Window::kBannerThreadSlot, Window::kInstallThreadSlot}));
  EXPECT_EQ(report_.Labels("Other", "SetLanguage"), std::vector<std::string>{"English"});
  EXPECT_TRUE(report_.HasEvent("Other", "SetPath", ""));
  EXPECT_EQ(report_.Labels("Download", "StartTimeDate").size(), 1u);
  EXPECT_EQ(report_.Labels("Download", "StartTimeDate")[0].size(), 10u);
  EXPECT_EQ(report_.Labels("Download", "StartTimeHour")[0].size(), 2u);
  EXPECT_NE(TextOf(L"install_label").find(L"}0%"), std::wstring::npos);
  EXPECT_EQ(TextOf(L"start_app"), GetLanguageText(L"install_page", L"start_app", LangEnglish));
  EXPECT_FALSE(Visible(L"text_fail_retry"));
  EXPECT_EQ(window_->CloseDialogKind(), MsgCancel);
}

// Each final message: its dialog, the page it leaves and what Close does next.
TEST_F(RunningPageTest, FinalMessagesShowTheirDialogAndTheFinishedPage) {
  struct Case {
    uint32_t message;
    uintptr_t wParam;
    std::vector<EnumMsgType> dialogs;
    bool failure;
  };
  const Case cases[] = {
      {WM_DOWNLOAD_FAILED, 9, {MsgInternetFail}, true},
      {WM_DOWNLOAD_FAILED, 10, {MsgInternetTimeout}, true},
      {WM_DOWNLOAD_FAILED, 11, {MsgInternetTimeout}, true},
      {WM_DOWNLOAD_FAILED, 14, {MsgUrlFail}, true},
      {WM_DOWNLOAD_FAILED, 3, {MsgUrlFail}, true},
      {WM_INSTALL_TIMEOUT, 0, {MsgInstallTimeout}, true},
      {WM_MD5_FAILED, 0, {MsgMd5Fail}, true},
      {WM_INSTALL_FINISHED, 0, {}, false},
      {WM_DOWNLOAD_FINISHED, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + "/" + std::to_string(c.wParam));
    MakeWindow();
    StartRunning();
    window_->HandleCustomMessage(c.message, c.wParam, 0);
    EXPECT_EQ(dialogs_, c.dialogs);
    EXPECT_EQ(Tab(L"main_tablayout"), 0);
    EXPECT_EQ(Tab(L"page_layout"), 1);
    EXPECT_EQ(window_->CloseDialogKind(), MsgFinish);
    EXPECT_EQ(window_->FailureViewShown(), c.failure);
    if (c.message != WM_DOWNLOAD_FINISHED) {  // a plain file keeps the skin's hint
      EXPECT_TRUE(Visible(L"start_app"));
      EXPECT_FALSE(Visible(L"text_startshortcut"));
    }
    EXPECT_EQ(
        TextOf(L"start_app"),
        GetLanguageText(L"install_page", c.failure ? L"retry_btn" : L"start_app", LangEnglish));
  }
  EXPECT_EQ(report_.Labels("Download", "8.DownFail"),
            std::vector<std::string>(5, std::string("First")));
}

TEST_F(RunningPageTest, TheSuccessfulDownloadOfAPlainFileFillsTheBar) {
  StartRunning();
  window_->HandleCustomMessage(WM_DOWNLOAD_FINISHED, 0, 0);
  EXPECT_EQ(Bar(), 100);
}

TEST_F(RunningPageTest, TooManyRequestsCountsARefusalBeforeItsDialog) {
  StartRunning();
  const std::wstring product = L"Vornik Lumaclear";
  const std::optional<int32_t> before = download_source::ReadRefusalCount(product);
  std::optional<int32_t> atDialog;
  window_->SetMessageBoxForTesting([&](EnumMsgType kind, const std::wstring&) {
    dialogs_.push_back(kind);
    atDialog = download_source::ReadRefusalCount(product);
    return 1;
  });
  window_->HandleCustomMessage(WM_DOWNLOAD_FAILED, 11, 0);
  ASSERT_TRUE(atDialog.has_value());
  EXPECT_EQ(*atDialog, before.value_or(0) + 1);
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgInternetTimeout});
}

TEST_F(RunningPageTest, TryAgainRestartsWithRetryLabels) {
  StartRunning();
  window_->SetInstallProgress(40);
  window_->HandleCustomMessage(WM_DOWNLOAD_FAILED, 9, 0);
  EXPECT_EQ(report_.Labels("Download", "8.DownFail"), std::vector<std::string>{"First"});
  window_->Link(L"text_fail_advice");
  ASSERT_TRUE(window_->FailureViewShown());
  workers_.clear();

  window_->Click(L"start_app");
  EXPECT_TRUE(window_->Retried());
  EXPECT_EQ(report_.Labels("Download", "8-1.ClickTryAgain"), std::vector<std::string>{"First"});
  EXPECT_TRUE(log_.Contains(" User click try again button to retry"));
  EXPECT_EQ(Bar(), 0);
  EXPECT_EQ(window_->ProgressValue(), 0);
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  EXPECT_FALSE(window_->FailureViewShown());
  EXPECT_EQ(workers_, (std::vector<size_t>{Window::kBannerThreadSlot, Window::kInstallThreadSlot}));
  // The close question does not come back with the new attempt.
  EXPECT_EQ(window_->CloseDialogKind(), MsgFinish);
  // The bar starts again from below its old value.
  window_->HandleCustomMessage(Window::kMsgDownloadProgress, 10, 0);
  EXPECT_EQ(Bar(), 10);

  window_->HandleCustomMessage(WM_MD5_FAILED, 0, 0);
  window_->Link(L"text_fail_advice");
  window_->Click(L"start_app");
  EXPECT_EQ(report_.Labels("Download", "8-1.ClickTryAgain"),
            (std::vector<std::string>{"First", "Retry"}));
  EXPECT_EQ(report_.Labels("Download", "8-2.ClickInstallLink"),
            (std::vector<std::string>{"First", "Retry"}));
}

TEST_F(RunningPageTest, TheAdviceLinkOpensTheDirectAddressWithTheChannel) {
  // No address list yet: nothing to open, the click is reported all the same.
  window_->Link(L"text_fail_advice");
  EXPECT_FALSE(log_.HasPrefix(" Open Advice Url: "));
  EXPECT_EQ(report_.Labels("Download", "8-2.ClickInstallLink"), std::vector<std::string>{"First"});
  // The embedded configuration lists its direct address only.
  window_->Configure().loadFromProductConfig(true);
  window_->Link(L"text_fail_advice");
  EXPECT_TRUE(
      log_.Contains(" Open Advice Url: https://download.lumaclear.com/release/lumaclear_setup.exe"
                    "?rnclid=7f&package=lumaclear_setup_7f.exe"));
}

// Proxy and link addresses are logged with their user information hidden.
TEST_F(RunningPageTest, LoggedAddressesCarryNoCredentials) {
  env_.SetEnv("https_proxy", "http://proxyuser:pr0xypass@proxy.example:3128");
  window_->GetIEProxyConfig();
  EXPECT_TRUE(log_.Contains(" Proxy info2: http://***:***@proxy.example:3128"));

  window_->Configure().Download_url_list = {L"https://fetch:s3cret@www.vornik.com/a.exe"};
  window_->Link(L"text_fail_advice");
  EXPECT_TRUE(log_.Contains(
      " Open Advice Url: "
      "https://***:***@www.vornik.com/a.exe?rnclid=7f&package=lumaclear_setup_7f.exe"));
  for (const std::string& line : log_.Lines()) {
    EXPECT_EQ(line.find("pr0xypass"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

TEST_F(RunningPageTest, StartOnAPlainFileShowsItsFolderInsteadOfLaunching) {
  window_->Configure().loadFromProductConfig(true);
  window_->Configure().Extra_download_url = L"https://download.lumaclear.com/release/guide.pdf";
  StartRunning();
  window_->HandleCustomMessage(WM_DOWNLOAD_FINISHED, 0, 0);
  window_->Click(L"start_app");
  // The package lies in the work folder under the flow's name for it.
  EXPECT_TRUE(log_.Contains(" Open package folder: " +
                            platform::ToUtf8(CSingleUserLog::GetInstance()->GetWorkFolder() + L"/" +
                                             window_->PackageFileName())));
  EXPECT_FALSE(window_->ProductStarted());
  EXPECT_TRUE(report_.Labels("Download", "7.ProgramLaunch").empty());
}

TEST_F(RunningPageTest, UnattendedTimersPressInstallAndTryAgain) {
  // Switched off, the ticks do nothing.
  window_->OnTimer(Window::TIMER_AUTORUN_INSTALL_ID);
  EXPECT_TRUE(workers_.empty());

  SetAutoRun(true);
  static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->Select(true, false);
  window_->OnTimer(Window::TIMER_AUTORUN_INSTALL_ID);
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  window_->HandleCustomMessage(WM_DOWNLOAD_FAILED, 9, 0);
  workers_.clear();
  window_->OnTimer(Window::TIMER_AUTORUN_RETRY_ID);
  EXPECT_TRUE(window_->Retried());
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  EXPECT_EQ(workers_.size(), 2u);
  SetAutoRun(false);
}

}  // namespace
}  // namespace running_page_test

namespace running_page_test {
namespace {

// The real window: the download's thread hands its values over by posting.
class RunningWindowTest : public RunningPageTest {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (!ui::GetBackend().Initialize()) GTEST_SKIP() << "the display refused GTK";
    RunningPageTest::SetUp();
    ASSERT_TRUE(window_->IsWindow());
  }

  // Runs the window's events until done() or 5 s have passed.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    window_->SetTimer(kPumpTimer, 10);
    ui::GetBackend().RunModalLoop(
        [&] { return done() || std::chrono::steady_clock::now() > deadline; });
    window_->KillTimer(kPumpTimer);
    return done();
  }

  static constexpr uint32_t kPumpTimer = 4711;
};

TEST_F(RunningWindowTest, DownloadReportsFromAnotherThreadRaiseTheBarOnTheUiThread) {
  StartRunning();
  std::thread download([this] {
    window_->UpdateDownloadProgress(500, 1000);
    window_->UpdateDownloadProgress(400, 1000);  // lower: not handed over
    window_->UpdateDownloadProgress(500, 1000);
  });
  download.join();
  EXPECT_TRUE(PumpUntil([this] { return Bar() == 42; }));
  EXPECT_EQ(window_->ProgressValue(), 42);
}

TEST_F(RunningWindowTest, TheFirstProgressTimerShowsOneByItself) {
  InstallUIMainWnd::TimerIntervals intervals;
  intervals.firstMs = 10;
  window_->SetTimerIntervalsForTesting(intervals);
  StartRunning();
  EXPECT_TRUE(PumpUntil([this] { return Bar() == 1; }));
}

}  // namespace
}  // namespace running_page_test
