// The running page's progress: the download's share of the bar, the
// install-time estimate, the timers' creep and the hand-over at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Common/FlowMessages.h"
#include "RunningPageFixture.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"

namespace running_page_test {
namespace {

using Window = InstallUIMainWnd;

TEST(DownloadProgressValueTest, BytesBecomeTheFirstEightyFivePercent) {
  struct Case {
    int64_t downloaded;
    int64_t total;
    int value;
  };
  const Case cases[] = {
      {0, 1000, 0},
      {500, 1000, 42},  // 42.5 is truncated
      {999, 1000, 84},
      {1000, 1000, 85},
      {-1, 1000, 0},     // negative results become 0
      {100, -1000, 0},   // as does a negative total
      {100, 0, 0},       // total 0: nothing to show
      {5000, 1000, 85},  // more than announced stays in the download phase
      {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), 85},
      {1, std::numeric_limits<int64_t>::max(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Window::DownloadProgressValue(c.downloaded, c.total), c.value)
        << c.downloaded << "/" << c.total;
  }
}

TEST(InstallEstimateTest, TheSizeAndTheExtraTimeGiveTheTimersInterval) {
  struct Case {
    int64_t bytes;
    int32_t extra;
    int64_t seconds;
    uint32_t intervalMs;
  };
  const Case cases[] = {
      {0, 0, 0, Window::kShortestTimerMs},  // nothing to wait for: the shortest interval
      {179200000, 0, 10, 1000},             // 1000 hundredths: 10 s, 9 steps in 9 s
      {179200000, 5, 10, 1500},
      {179199999, 0, 9, 900},  // integer division at each step
      {716800, 0, 0, Window::kShortestTimerMs},
      {17920000, 0, 1, 100},
      {0, 3, 0, 300},
      {179200000, -20, 10, Window::kShortestTimerMs},  // a negative sum waits the least
      {-5, 0, 0, Window::kShortestTimerMs},
      {std::numeric_limits<int64_t>::max(), 0, std::numeric_limits<int64_t>::max() / 716800 / 100,
       0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    const Window::InstallEstimate estimate = Window::EstimateInstallTime(c.bytes, c.extra);
    EXPECT_EQ(estimate.seconds, c.seconds) << c.bytes << " + " << c.extra;
    EXPECT_EQ(estimate.extraSeconds, c.extra) << c.bytes << " + " << c.extra;
    EXPECT_EQ(estimate.intervalMs, c.intervalMs) << c.bytes << " + " << c.extra;
  }
}

class ProgressTest : public RunningPageTest {};

TEST_F(ProgressTest, TheBarNeverMovesBackAndTheLabelShowsTheValue) {
  window_->SetInstallProgress(42);
  EXPECT_EQ(Bar(), 42);
  EXPECT_EQ(window_->ProgressValue(), 42);
  EXPECT_NE(TextOf(L"install_label").find(L"}42%"), std::wstring::npos)
      << platform::ToUtf8(TextOf(L"install_label"));
  // A lower or equal download report changes nothing.
  window_->HandleCustomMessage(Window::kMsgDownloadProgress, 30, 0);
  window_->HandleCustomMessage(Window::kMsgDownloadProgress, 42, 0);
  EXPECT_EQ(Bar(), 42);
  window_->HandleCustomMessage(Window::kMsgDownloadProgress, 43, 0);
  EXPECT_EQ(Bar(), 43);
  window_->SetInstallProgress(0);
  EXPECT_EQ(window_->ProgressValue(), 43);
}

TEST_F(ProgressTest, TheDownloadsTotalIsKeptAndReportedOnce) {
  window_->UpdateDownloadProgress(0, 0);  // no total yet: nothing kept
  EXPECT_EQ(window_->TotalPackageSize(), 0);
  window_->UpdateDownloadProgress(1024, 3 * 1024 * 1024 + 512 * 1024);
  window_->UpdateDownloadProgress(2048, 99);
  EXPECT_EQ(window_->TotalPackageSize(), 3 * 1024 * 1024 + 512 * 1024);
  EXPECT_EQ(report_.Labels("Other", "PackageSize"), std::vector<std::string>{"3.50MB"});
}

TEST_F(ProgressTest, FirstTickShowsOneAndVerificationCreepsToNinety) {
  window_->OnTimer(Window::TIMER_FIRSTPROGRESS_ID);
  EXPECT_EQ(Bar(), 1);
  window_->HandleCustomMessage(WM_VERIFY_STARTED, 0, 0);
  EXPECT_EQ(Bar(), 85);
  for (int i = 0; i < 8; ++i) window_->OnTimer(Window::TIMER_VERIFYPROGRESS_ID);
  EXPECT_EQ(Bar(), 90);  // never above 90

  window_->HandleCustomMessage(WM_VERIFY_STARTED, 0, 0);  // a second pass does not go back
  EXPECT_EQ(Bar(), 90);
}

TEST_F(ProgressTest, VerificationsEndStopsTheCreep) {
  window_->HandleCustomMessage(WM_VERIFY_STARTED, 0, 0);
  window_->OnTimer(Window::TIMER_VERIFYPROGRESS_ID);
  EXPECT_EQ(Bar(), 86);
  window_->SetFlowFlagsForTesting(1, 0);
  window_->OnTimer(Window::TIMER_VERIFYPROGRESS_ID);
  EXPECT_EQ(Bar(), 86);
}

TEST_F(ProgressTest, InstallStartedLogsTheEstimate) {
  CSingleUserLog::GetInstance()->SetDownloadSettings(0, 0, 0, 7);
  window_->UpdateDownloadProgress(179200000, 179200000);
  window_->HandleCustomMessage(WM_INSTALL_STARTED, 0, 0);
  EXPECT_EQ(Bar(), 90);
  EXPECT_TRUE(
      log_.Contains(" Estimate install time is 10, extra install time is 7, timer elapse is 1700"));
  EXPECT_EQ(report_.FunnelsWith("\"EstimatedDurationPar\" : \"10\""), 1u);
}

// The installer ends while the bar shows a given value; ticks are handed in.
struct HandOver {
  int endsAt;
  int installTicks;  // TIMER_INSTALLPROGRESS_ID ticks after the end
  int lastTicks;     // TIMER_ATLASTPROGRESS_ID ticks after those
  int barBeforeSignal;
};

TEST_F(ProgressTest, TheEndIsHandedOverAfterNinetyNine) {
  const HandOver cases[] = {
      {95, 1, 4, 99},  // 96, 97, 98, 99 at the last timer; the step after signals
      {98, 1, 0, 98},  // the install timer's own step would reach 99: it signals
  };
  for (const HandOver& c : cases) {
    SCOPED_TRACE(c.endsAt);
    MakeWindow();
    window_->HandleCustomMessage(WM_INSTALL_STARTED, 0, 0);
    while (window_->ProgressValue() < c.endsAt) window_->OnTimer(Window::TIMER_INSTALLPROGRESS_ID);
    ASSERT_EQ(Bar(), c.endsAt);
    window_->SetFlowFlagsForTesting(1, 1);
    for (int i = 0; i < c.installTicks; ++i) window_->OnTimer(Window::TIMER_INSTALLPROGRESS_ID);
    for (int i = 0; i < c.lastTicks; ++i) {
      EXPECT_FALSE(window_->ProgressFinish100().IsSet());
      window_->OnTimer(Window::TIMER_ATLASTPROGRESS_ID);
    }
    EXPECT_EQ(Bar(), c.barBeforeSignal);
    if (c.lastTicks > 0) {
      EXPECT_FALSE(window_->ProgressFinish100().IsSet());
      window_->OnTimer(Window::TIMER_ATLASTPROGRESS_ID);
    }
    EXPECT_TRUE(window_->ProgressFinish100().IsSet());
    EXPECT_EQ(Bar(), c.barBeforeSignal);  // never 100 on this path
    EXPECT_TRUE(log_.HasPrefix(" TIMER_INSTALLPROGRESS_ID: 1, "));
  }
}

TEST_F(ProgressTest, AnInstallerStillRunningHoldsTheBarAtNinetyNine) {
  window_->HandleCustomMessage(WM_INSTALL_STARTED, 0, 0);
  for (int i = 0; i < 20; ++i) window_->OnTimer(Window::TIMER_INSTALLPROGRESS_ID);
  EXPECT_EQ(Bar(), 99);
  EXPECT_FALSE(window_->ProgressFinish100().IsSet());
  EXPECT_TRUE(log_.Contains(" TIMER_INSTALLPROGRESS_ID: 0, 100"));
}

}  // namespace
}  // namespace running_page_test
