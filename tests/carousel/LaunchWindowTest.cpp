// The launch window: its picture sequence, its close after the display time,
// the shortcut hint when the product cannot start, and its buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CarouselSupport.h"
#include "LanguageText.h"
#include "SingleUserLog.h"
#include "dialogs/CAlientWnd.h"
#include "support/LogRecorder.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Control.h"
#include "uitoolkit/InputRouter.h"
#include "uitoolkit/Messages.h"

namespace {

// A message number above kMsgUser that only TestLaunch handles; posted from InitWindow, it runs
// the test's step inside ShowLaunch's modal loop.
constexpr uint32_t kStep = ui::kMsgUser + 31;

// Pictures are named by the tick modulo 21, in two digits: tick 47 gives 47 % 21 = 5, so bg05.
TEST(LaunchWindowValues, FramePicturesLoopOverTwentyOnePictures) {
  const struct {
    int tick;
    const wchar_t* picture;
  } rows[] = {{0, L"skin/gif/bg00.png"},
              {7, L"skin/gif/bg07.png"},
              {20, L"skin/gif/bg20.png"},
              {21, L"skin/gif/bg00.png"},
              {47, L"skin/gif/bg05.png"}};
  for (const auto& row : rows) EXPECT_EQ(CAlientWnd::FramePicture(row.tick), row.picture);
}

// Version keeps at most three dot-separated parts; shorter or empty versions stay as given.
TEST(LaunchWindowValues, VersionIsCutAfterItsThirdPart) {
  const struct {
    const wchar_t* version;
    const wchar_t* shortVersion;
  } rows[] = {{L"2.4.1.3017", L"2.4.1"},
              {L"2.4.1", L"2.4.1"},
              {L"2.4", L"2.4"},
              {L"", L""},
              {L"1.2.3.4.5", L"1.2.3"}};
  for (const auto& row : rows) {
    // The short version is ready right after construction, without showing the window.
    CAlientWnd window(1, L"\"/bin/true\"", row.version, L"Vornik Lumaclear", 1, LangEnglish);
    EXPECT_EQ(window.Version(), row.shortVersion);
  }
}

// A launch window whose steps the test runs inside its modal loop.
class TestLaunch : public CAlientWnd {
 public:
  using CAlientWnd::CAlientWnd;
  std::function<void(TestLaunch*)> onShown;

  // A hidden control is made visible and the client laid out again so it has a position; the click
  // then goes through the input router at its centre, and the press must be taken.
  void Click(const wchar_t* name) {
    ui::Control* control = FindControl(name);
    ASSERT_NE(control, nullptr);
    if (!control->IsVisible()) {
      control->SetVisible(true);
      const ui::Size size = GetMarkup().window.size;
      LayoutClient(size.cx, size.cy);
    }
    const ui::Rect pos = control->GetPos();
    const int x = (pos.left + pos.right) / 2, y = (pos.top + pos.bottom) / 2;
    GetInputRouter().MouseMove(x, y);
    ASSERT_TRUE(GetInputRouter().MouseDown(x, y, 1, false));
    GetInputRouter().MouseUp(x, y);
  }

 protected:
  void InitWindow() override {
    CAlientWnd::InitWindow();
    // Posts only when a step is set, because HandleCustomMessage calls onShown without checking
    // it.
    if (onShown) PostMessage(kStep);
  }
  bool HandleCustomMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (message == kStep) {
      onShown(this);
      return true;
    }
    return CAlientWnd::HandleCustomMessage(message, wParam, lParam);
  }
};

class LaunchWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    ASSERT_TRUE(carousel_test::UseProgramPackage());
    // report_ collects the flow events; the log singleton and the tick counter are reset so each
    // test starts from zero, and TearDown detaches report_ before it is destroyed.
    CSingleUserLog::GetInstance()->SetReportObjForTesting(&report_);
    CSingleUserLog::GetInstance()->ResetForTesting();
    CAlientWnd::ResetTickCounterForTesting();
  }
  void TearDown() override {
    CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
    CSingleUserLog::GetInstance()->ResetForTesting();
  }

  testing_support::TestEnvironment env_;
  testing_support::RecordingWebLog report_;
  testing_support::LogRecorder log_;
};

TEST_F(LaunchWindowTest, ShowsThePictureSequenceAndClosesAfterTheDisplayTime) {
  TestLaunch window(1, L"\"/bin/true\"", L"2.4.1.3017", L"Vornik Lumaclear", 3, LangEnglish);
  // With 400 ms to show, the window must close on its own, at least 400 ms but under 3 s after
  // ShowLaunch starts.
  window.SetDisplayMsForTesting(400);
  std::vector<std::wstring> hints;
  window.SetHintBoxForTesting([&hints](const std::wstring& text) { hints.push_back(text); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(window.ShowLaunch(), 0);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(400));
  EXPECT_LT(spent, std::chrono::seconds(3));
  // About eight frames in 400 ms; timers may come late on a busy machine.
  EXPECT_GE(CAlientWnd::TickCounter(), 2);
  EXPECT_TRUE(hints.empty());
  // DL019 is reported only when the product cannot start.
  EXPECT_FALSE(report_.HasEvent("Other", "FlowError", "DL019"));
}

TEST_F(LaunchWindowTest, AProductThatCannotStartGivesTheShortcutHintThenCloses) {
  TestLaunch window(1, L"\"/nonexistent/lumaclear/Lumaclear.exe\"", L"2.4.1", L"Vornik Lumaclear",
                    3, LangEnglish);
  // A display time of 60 s means that closing within 10 s can only come from the hint path.
  window.SetDisplayMsForTesting(60000);
  std::vector<std::wstring> hints;
  window.SetHintBoxForTesting([&hints](const std::wstring& text) { hints.push_back(text); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(window.ShowLaunch(), 0);
  // Right after the hint, not after the display time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], GetLanguageText(L"message_page", L"ClickShortcutToLaunchText", LangEnglish));
  // Guards against both the hint and the language text being empty, which would make the equality
  // prove nothing.
  EXPECT_FALSE(hints[0].empty());
  EXPECT_TRUE(report_.HasEvent("Other", "FlowError", "DL019"));
}

TEST_F(LaunchWindowTest, TheCloseButtonEndsItWithResultTwo) {
  TestLaunch window(1, L"\"/bin/true\"", L"2.4.1", L"Vornik Lumaclear", 3, LangEnglish);
  window.SetDisplayMsForTesting(60000);
  // The close button is clicked from inside the modal loop; ShowLaunch then returns kCloseResult
  // well before the 60 s display time.
  window.onShown = [](TestLaunch* shown) { shown->Click(L"closebtn"); };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(window.ShowLaunch(), CAlientWnd::kCloseResult);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
