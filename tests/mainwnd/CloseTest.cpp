// The close button and the close handler: which question, which close code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/FlowMessages.h"
#include "RunningPageFixture.h"
#include "SingleUserLog.h"

namespace running_page_test {
namespace {

using Window = InstallUIMainWnd;
using Since = InstallUIMainWnd::CloseSince;

// On main tab 1, progress decides the row. 0 to 84 gives close02, 85 to 90 gives close04, and 91
// to 99 gives close03. Main tab 0 with page 1 is an ended run: a failure gives close05 whether or
// not it started, otherwise started gives close07 and not started gives close06. Main tab 0 with
// page 0 gives close01. Any other tabs give an empty row.
TEST(CloseRowTest, ThePageStateChoosesTheCloseCode) {
  struct Case {
    int mainTab;
    int pageTab;
    int progress;
    bool failure;
    bool started;
    std::string code;
    std::string stage;
    std::string duration;
    Since since;
  };
  const Case cases[] = {
      {0, 0, 0, false, false, "close01", "BeforeDownload", "DurationFordownLoading",
       Since::kWindowStart},
      {1, 1, 0, false, false, "close02", "Downloading", "DownloadDuration", Since::kInstallPress},
      {1, 1, 84, false, false, "close02", "Downloading", "DownloadDuration", Since::kInstallPress},
      {1, 1, 85, false, false, "close04", "Md5Check", "VerificationDuration", Since::kVerifyStart},
      {1, 1, 90, false, false, "close04", "Md5Check", "VerificationDuration", Since::kVerifyStart},
      {1, 1, 91, false, false, "close03", "Installing", "ActualTime", Since::kInstallerStart},
      {1, 1, 99, false, false, "close03", "Installing", "ActualTime", Since::kInstallerStart},
      {0, 1, 40, true, false, "close05", "Installing", "", Since::kNone},
      {0, 1, 40, true, true, "close05", "Installing", "", Since::kNone},
      {0, 1, 99, false, true, "close07", "Starting", "", Since::kNone},
      {0, 1, 99, false, false, "close06", "Installing", "", Since::kNone},
      {2, 0, 0, false, false, "", "", "", Since::kNone},
      {-1, -1, 0, false, false, "", "", "", Since::kNone},
  };
  for (const Case& c : cases) {
    const Window::CloseRow row =
        Window::ChooseCloseRow(c.mainTab, c.pageTab, c.progress, c.failure, c.started);
    SCOPED_TRACE(std::to_string(c.mainTab) + "/" + std::to_string(c.pageTab) + "/" +
                 std::to_string(c.progress));
    EXPECT_EQ(row.code, c.code);
    EXPECT_EQ(row.stage, c.stage);
    EXPECT_EQ(row.durationName, c.duration);
    EXPECT_EQ(row.since, c.since);
  }
  // During verification (86) the reason is UserVerificationUserCloses; while downloading (10) it
  // is UserCloses.
  EXPECT_STREQ(Window::ChooseCloseRow(1, 1, 86, false, false).reason, "UserVerificationUserCloses");
  EXPECT_STREQ(Window::ChooseCloseRow(1, 1, 10, false, false).reason, "UserCloses");
}

class CloseTest : public RunningPageTest {};

TEST_F(CloseTest, TheCloseButtonAsksUntilAFinalState) {
  // Answering No keeps the window open, so the same question can be asked again on the running
  // page.
  answer_ = 2;  // No: the window stays
  window_->Click(L"closebtn");
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgCancel});
  StartRunning();
  window_->Click(L"closebtn");
  EXPECT_EQ(dialogs_, (std::vector<EnumMsgType>{MsgCancel, MsgCancel}));
  window_->HandleCustomMessage(WM_INSTALL_FINISHED, 0, 0);
  dialogs_.clear();
  // After WM_INSTALL_FINISHED the close button no longer asks.
  window_->Click(L"closebtn");
  EXPECT_TRUE(dialogs_.empty());
}

// Each OnClose reports one row for the page state at that moment: close01 on the first page,
// close02 at 84, close04 once verifying, close03 once installing, and close05 after the timeout.
TEST_F(CloseTest, TheCloseHandlerReportsThePageState) {
  EXPECT_TRUE(window_->OnClose());
  StartRunning();
  window_->SetInstallProgress(84);
  window_->OnClose();
  window_->HandleCustomMessage(WM_VERIFY_STARTED, 0, 0);
  window_->OnClose();
  window_->HandleCustomMessage(WM_INSTALL_STARTED, 0, 0);
  // One progress tick after WM_INSTALL_STARTED comes before this close, which is reported as
  // close03.
  window_->OnTimer(Window::TIMER_INSTALLPROGRESS_ID);
  window_->OnClose();
  window_->HandleCustomMessage(WM_INSTALL_TIMEOUT, 0, 0);
  window_->OnClose();
  EXPECT_EQ(report_.Labels("CrashRate", "Close"),
            (std::vector<std::string>{"close01", "close02", "close04", "close03", "close05"}));
  EXPECT_EQ(report_.FunnelsWith("\"DurationFordownLoading\""), 2u);  // Install's and close01's
  EXPECT_EQ(report_.FunnelsWith("\"UserVerificationUserCloses\""), 1u);
  // With the default download settings, no close run is attempted.
  EXPECT_FALSE(log_.Contains(" close run not started"));
}

TEST_F(CloseTest, ASuccessfulEndClosesAsStartedOrNot) {
  StartRunning();
  window_->HandleCustomMessage(WM_INSTALL_FINISHED, 0, 0);
  // A successful end before anything was started closes as close06.
  window_->OnClose();
  EXPECT_EQ(report_.Labels("CrashRate", "Close"), std::vector<std::string>{"close06"});
}

TEST_F(CloseTest, ShippingModeTwoStartsTheHiddenCloseRun) {
  // The program file of the fixture does not exist, so the run cannot start;
  // the attempt shows in the log.
  CSingleUserLog::GetInstance()->SetDownloadSettings(2, 0, 0, 0);
  window_->OnClose();
  EXPECT_TRUE(log_.Contains(" close run not started"));
}

}  // namespace
}  // namespace running_page_test
