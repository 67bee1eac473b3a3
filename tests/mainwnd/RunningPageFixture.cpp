#include "RunningPageFixture.h"

#include <filesystem>

#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "support/FreshEventLogger.h"
#include "support/ProgramPackage.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Messages.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/Progress.h"

namespace running_page_test {

void TestWindow::Click(const wchar_t* name) {
  ui::Notification notification;
  notification.type = L"click";
  notification.sender = FindControl(name);
  ASSERT_NE(notification.sender, nullptr) << platform::ToUtf8(name);
  SendNotify(notification);
}

void TestWindow::Link(const wchar_t* name) {
  ui::Notification notification;
  notification.type = L"link";
  notification.sender = FindControl(name);
  ASSERT_NE(notification.sender, nullptr) << platform::ToUtf8(name);
  SendNotify(notification);
}

void RunningPageTest::SetUp() {
  env_.SetEnv("HOME", env_.Root() + "/home");
  env_.SetEnv("LANGUAGE", "en_US");
  env_.SetEnv("VORNIK_SHELL_OPEN", "/bin/true");
  std::filesystem::create_directories(env_.Root() + "/program");
  platform::SetModuleFilePathForTesting(
      platform::FromUtf8(env_.Root() + "/program/lumaclear_setup_7f.exe"));
  ASSERT_TRUE(testing_support::UseProgramPackage());
  testing_support::UseFreshEventLogger(&report_);
  MakeWindow();
}

void RunningPageTest::MakeWindow() {
  InstallUIMainWnd::ResetSettingsPanelFlagsForTesting();
  InstallUIMainWnd::ResetStartTimeEventForTesting();
  window_.reset();
  dialogs_.clear();
  workers_.clear();
  window_ = std::make_unique<TestWindow>();
  window_->SetMessageBoxForTesting([this](EnumMsgType kind, const std::wstring&) {
    dialogs_.push_back(kind);
    return answer_;
  });
  window_->SetWorkerStarterForTesting([this](size_t slot) { workers_.push_back(slot); });
  // Without a display the skin is built all the same (no native window, no
  // InitWindow); everything below works on the controls either way.
  window_->Create(nullptr, L"Vornik Lumaclear", ui::kStylePopup, 0, 0, 0, 650, 560);
  // A window that opens (on a display) starts the early configuration fetch
  // and nothing else; the tests look at what comes after.
  if (!workers_.empty()) {
    EXPECT_EQ(workers_, std::vector<size_t>{InstallUIMainWnd::kConfigThreadSlot});
  }
  workers_.clear();
  window_->SetCurrentLanguage(LangEnglish);
  window_->ApplyLanguage();
  window_->SetInstallFolder(platform::FromUtf8(env_.Root() + "/programs/Vornik"));
}

void RunningPageTest::TearDown() {
  window_.reset();
  platform::SetModuleFilePathForTesting(std::wstring());
  CSingleUserLog::GetInstance()->SetDownloadSettings(0, 0, 0, 0);
  CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
  CSingleUserLog::GetInstance()->ResetForTesting();
}

void RunningPageTest::SetAutoRun(bool on) {
  const std::string path = env_.Root() + "/program/mv_downloader.cfg";
  if (on) {
    testing_support::WriteFile(path, "[Settings]\nAutoRun=1\n");
  } else {
    std::filesystem::remove(path);
  }
}

int RunningPageTest::Tab(const wchar_t* name) const {
  return static_cast<ui::TabLayout*>(window_->FindControl(name))->GetCurSel();
}

void RunningPageTest::SelectTab(const wchar_t* name, int tab) {
  static_cast<ui::TabLayout*>(window_->FindControl(name))->SelectItem(tab);
}

bool RunningPageTest::Visible(const wchar_t* name) const {
  return window_->FindControl(name)->IsVisible();
}

std::wstring RunningPageTest::TextOf(const wchar_t* name) const {
  const ui::Control* control = window_->FindControl(name);
  return control != nullptr ? control->GetText() : L"<missing>";
}

int RunningPageTest::Bar() const {
  return static_cast<ui::Progress*>(window_->FindControl(L"install_progress"))->GetValue();
}

void RunningPageTest::StartRunning() {
  window_->Click(L"license_checkbox");
  static_cast<ui::Option*>(window_->FindControl(L"license_checkbox"))->Select(true, false);
  window_->Click(L"install_btn");
  ASSERT_EQ(Tab(L"main_tablayout"), 1);
}

}  // namespace running_page_test
