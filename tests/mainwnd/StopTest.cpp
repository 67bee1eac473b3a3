// The window's side of stopping an installation: which closes raise the stop,
// one stop per attempt, and the flow's messages that arrive while a question
// is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "Common/FlowMessages.h"
#include "RunningPageFixture.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"

namespace running_page_test {
namespace {

using Window = InstallUIMainWnd;

class StopTest : public RunningPageTest {};

TEST_F(StopTest, OnlyAConfirmedCloseStopsTheAttempt) {
  StartRunning();
  answer_ = 2;  // No
  window_->Click(L"closebtn");
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgCancel});
  EXPECT_FALSE(window_->AttemptStop()->IsRequested());

  answer_ = 1;  // Yes
  window_->Click(L"closebtn");
  EXPECT_TRUE(window_->AttemptStop()->IsRequested());
  EXPECT_TRUE(window_->StopRequested());
  EXPECT_TRUE(log_.Contains(" Stop requested: the user confirmed closing"));
}

// A termination signal closes the window without a question; the close
// handler raises the stop all the same.
TEST_F(StopTest, TheCloseHandlerStopsWithoutAsking) {
  StartRunning();
  EXPECT_TRUE(window_->OnClose());
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_TRUE(window_->AttemptStop()->IsRequested());
}

TEST_F(StopTest, EveryAttemptHasAStopOfItsOwnThatTheWindowsStopRaises) {
  StartRunning();
  window_->AttemptStop()->Request();  // this attempt alone
  EXPECT_FALSE(window_->StopRequested());
  window_->HandleCustomMessage(WM_DOWNLOAD_FAILED, DOWNLOAD_NO_SPEED, 0);
  window_->Click(L"start_app");  // Try again
  ASSERT_EQ(Tab(L"main_tablayout"), 1);
  EXPECT_FALSE(window_->AttemptStop()->IsRequested());
  window_->RequestStop("test");
  EXPECT_TRUE(window_->AttemptStop()->IsRequested());
}

// The installation finishes while the user is asked whether to cancel: the
// page (and the product start) waits for the answer. After No the page
// follows; after Yes nothing changes and nothing starts. (The start is only
// handed in where it must be dropped: a start that goes ahead would show the
// launch window and, the product missing, a box that waits for a user.)
TEST_F(StopTest, FlowMessagesWaitUntilTheQuestionIsAnswered) {
  struct Case {
    int answer;
    int pageAfter;
  };
  for (const Case c : {Case{2, 0}, Case{1, 1}}) {
    const bool yes = c.answer == 1;
    SCOPED_TRACE(yes ? "Yes" : "No");
    MakeWindow();
    log_.Clear();
    StartRunning();
    window_->SetInstallProgress(95);
    int pageDuringQuestion = -1;
    window_->SetMessageBoxForTesting([&](EnumMsgType kind, const std::wstring&) {
      if (kind == MsgCancel) {
        window_->HandleCustomMessage(WM_INSTALL_FINISHED, 0, 0);
        if (yes) window_->HandleCustomMessage(Window::kMsgAutoStart, 0, 0);
        pageDuringQuestion = Tab(L"main_tablayout");
      }
      return c.answer;
    });
    window_->Click(L"closebtn");
    EXPECT_EQ(pageDuringQuestion, 1);
    EXPECT_EQ(Tab(L"main_tablayout"), c.pageAfter);
    EXPECT_FALSE(log_.HasPrefix(" Start the installed product"));
    EXPECT_EQ(log_.HasPrefix(" 2 flow message(s) dropped"), yes);
  }
}

// Unattended, the retry timer may tick while the failure's dialog is still
// open: the retry waits for the dialog.
TEST_F(StopTest, TheUnattendedRetryWaitsForItsDialog) {
  SetAutoRun(true);
  StartRunning();
  bool retriedDuringDialog = true;
  window_->SetMessageBoxForTesting([&](EnumMsgType kind, const std::wstring&) {
    dialogs_.push_back(kind);
    if (kind == MsgInstallTimeout) {
      window_->OnTimer(Window::TIMER_AUTORUN_RETRY_ID);
      retriedDuringDialog = window_->Retried();
    }
    return 1;
  });
  window_->HandleCustomMessage(WM_INSTALL_TIMEOUT, 0, 0);
  EXPECT_EQ(dialogs_, std::vector<EnumMsgType>{MsgInstallTimeout});
  EXPECT_FALSE(retriedDuringDialog);
  EXPECT_EQ(Tab(L"main_tablayout"), 0);

  window_->OnTimer(Window::TIMER_AUTORUN_RETRY_ID);
  EXPECT_TRUE(window_->Retried());
  EXPECT_EQ(Tab(L"main_tablayout"), 1);
  SetAutoRun(false);
}

// A failure dialog asks the window to clear the download; never while an
// attempt's flow still runs on it.
TEST_F(StopTest, TheCacheIsNotClearedUnderARunningAttempt) {
  const std::wstring package =
      CSingleUserLog::GetInstance()->GetWorkFolder() + L"/" + window_->PackageFileName();
  std::filesystem::create_directories(std::filesystem::path(package).parent_path());
  testing_support::WriteFile(platform::ToUtf8(package), "partial");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(
      window_->ThreadSlot(Window::kInstallThreadSlot).Start([released] { released.wait(); }));

  window_->HandleCustomMessage(WM_CLEAR_APP_DATA, 0, 0);
  EXPECT_TRUE(std::filesystem::exists(package));
  EXPECT_TRUE(log_.Contains(" Clear cache skipped: an installation attempt runs"));

  release.set_value();
  ASSERT_TRUE(window_->ThreadSlot(Window::kInstallThreadSlot).Wait(10000));
  window_->HandleCustomMessage(WM_CLEAR_APP_DATA, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(package));
}

}  // namespace
}  // namespace running_page_test
