// A main window whose skin is built (with or without a display) for the
// running and finished pages: its dialogs answered by the test, its worker
// threads not started, the flow's messages and the timers' ticks handed in
// directly.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/install_ui_mainwnd.h"
#include "support/LogRecorder.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/TabLayout.h"

namespace running_page_test {

// Opens the close handler, which the toolkit calls, to the tests.
class TestWindow : public InstallUIMainWnd {
 public:
  using InstallUIMainWnd::OnClose;
  void Click(const wchar_t* name);
  void Link(const wchar_t* name);
};

class RunningPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh window (the old one goes first).
  void MakeWindow();
  // Writes the unattended switch file beside the program.
  void SetAutoRun(bool on);
  int Tab(const wchar_t* name) const;
  void SelectTab(const wchar_t* name, int tab);
  bool Visible(const wchar_t* name) const;
  std::wstring TextOf(const wchar_t* name) const;
  int Bar() const;
  // Install pressed with the licence agreed and the checks passing: the running page.
  void StartRunning();

  testing_support::TestEnvironment env_;
  testing_support::RecordingWebLog report_;
  testing_support::LogRecorder log_;
  std::unique_ptr<TestWindow> window_;
  std::vector<EnumMsgType> dialogs_;
  int answer_ = 1;
  std::vector<size_t> workers_;
};

}  // namespace running_page_test
