// The main window's settings page: the fold-out panel rule, the install
// folder (picker, edit, install path), and the real window under a display.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/install_ui_mainwnd.h"
#include "LanguageText.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "support/FreshEventLogger.h"
#include "support/LogRecorder.h"
#include "support/ProgramPackage.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Backend.h"
#include "uitoolkit/Combo.h"
#include "uitoolkit/Edit.h"
#include "uitoolkit/FolderPicker.h"
#include "uitoolkit/Messages.h"
#include "uitoolkit/TabLayout.h"

namespace {

using Step = InstallUIMainWnd::PanelStep;
// The two heights the panel rule hands out; the window tests below wait for one or the other to
// see the panel fold out or in.
constexpr int kOpen = InstallUIMainWnd::kPanelOpenHeight;
constexpr int kClosed = InstallUIMainWnd::kPanelClosedHeight;

// flag says whether this switch opened the panel, shownTab is the tab now shown, and tab is the
// switch's own tab. Each case gives the expected step: the tab to select (-1 for none), the height
// and the new flag. For example {true, 0, 1} was opened by this switch while tab 0 shows, so it
// selects tab 1, stays at kOpen and keeps the flag set.
TEST(SettingsPanelRuleTest, EachSwitchOpensItsTabAndClosesOnlyItsOwn) {
  struct Case {
    bool flag;
    int shownTab;
    int tab;
    Step step;
  };
  const Case cases[] = {
      // Not opened by this switch: open on its tab.
      {false, 0, 1, {1, kOpen, true}},
      {false, 1, 1, {1, kOpen, true}},
      {false, 1, 0, {0, kOpen, true}},
      // Opened by it and showing its tab: close.
      {true, 1, 1, {-1, kClosed, false}},
      {true, 0, 0, {-1, kClosed, false}},
      // Opened by it, but the other tab shows: stay open, switch tabs.
      {true, 0, 1, {1, kOpen, true}},
      {true, 1, 0, {0, kOpen, true}},
  };
  for (const Case& c : cases) {
    const Step step = InstallUIMainWnd::NextPanelStep(c.flag, c.shownTab, c.tab);
    // The three streamed values name the failing case, e.g. "101" for flag true, shownTab 0, tab
    // 1.
    EXPECT_EQ(step.selectTab, c.step.selectTab) << c.flag << c.shownTab << c.tab;
    EXPECT_EQ(step.height, c.step.height) << c.flag << c.shownTab << c.tab;
    EXPECT_EQ(step.flag, c.step.flag) << c.flag << c.shownTab << c.tab;
  }
}

// A trailing slash is dropped before joining, so "/mnt/Tools/" gives "/mnt/Tools/Vornik" and "/"
// gives "/Vornik" with a single slash. A last component that already carries the name, as in
// "/mnt/Vornik Apps" or "/srv/Vornik", is kept unchanged.
TEST(InstallFolderRuleTest, APickedFolderGetsTheMakersFolder) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/mnt/Tools", L"/mnt/Tools/Vornik"},
      {L"/mnt/Tools/", L"/mnt/Tools/Vornik"},
      {L"/mnt/Vornik Apps", L"/mnt/Vornik Apps"},
      {L"/srv/Vornik", L"/srv/Vornik"},
      {L"/mnt/vornik", L"/mnt/vornik/Vornik"},  // the test is case-sensitive
      {L"/", L"/Vornik"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallUIMainWnd::AddProductFolder(c.first), c.second) << platform::ToUtf8(c.first);
  }
}

class SettingsPageTest : public ::testing::Test {
 protected:
  // HOME and LANGUAGE are set before the window is built, because the default folder and the
  // starting language come from them. The module path points into the test root so the program
  // package is found there. The static panel flags are reset so no earlier test's fold state
  // carries over.
  void SetUp() override {
    env_.SetEnv("HOME", env_.Root() + "/home");
    env_.SetEnv("LANGUAGE", "de_CH");
    platform::SetModuleFilePathForTesting(platform::FromUtf8(env_.Root() + "/program/setup.exe"));
    ASSERT_TRUE(testing_support::UseProgramPackage());
    testing_support::UseFreshEventLogger(&report_);
    InstallUIMainWnd::ResetSettingsPanelFlagsForTesting();
    window_ = std::make_unique<InstallUIMainWnd>();
  }

  // The picker hook is cleared and the window destroyed before the module path and the log
  // singleton are reset; the singleton outlives every test, so its report object and state must be
  // cleared here.
  void TearDown() override {
    ui::SetFolderPickerForTesting(nullptr);
    window_.reset();
    platform::SetModuleFilePathForTesting(std::wstring());
    CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
    CSingleUserLog::GetInstance()->ResetForTesting();
  }

  // Without a display the skin is built all the same, only no native window
  // and no InitWindow; the tests below that need the window skip then.
  bool CreateWindow() {
    // A 650 x 560 popup; the window test checks the width 650 again after showing.
    return window_->Create(nullptr, L"Vornik Lumaclear", ui::kStylePopup, 0, 0, 0, 650, 560);
  }

  // Only the height is used; it is what the panel rule changes.
  int Height() const {
    int x = 0, y = 0, width = 0, height = 0;
    window_->GetWindowRect(&x, &y, &width, &height);
    return height;
  }

  // Runs the window's events until the height is reached or 5 s have passed.
  bool WaitForHeight(int height) {
    // The 10 ms timer gives the modal loop an event at least that often, so the condition is
    // rechecked while the height animates. The result is checked once more after the loop, so
    // running out of time returns false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    window_->SetTimer(kPumpTimer, 10);
    ui::GetBackend().RunModalLoop(
        [&] { return Height() == height || std::chrono::steady_clock::now() > deadline; });
    window_->KillTimer(kPumpTimer);
    return Height() == height;
  }

  // "<missing>" makes an expectation fail with readable text instead of dereferencing a null
  // control.
  std::wstring TextOf(const wchar_t* name) const {
    const ui::Control* control = window_->FindControl(name);
    return control != nullptr ? control->GetText() : L"<missing>";
  }

  // Builds the notification the toolkit would send for this control. The default type is "click";
  // the licence link needs "link". A failed ASSERT returns from this helper only.
  void Click(const wchar_t* name, const wchar_t* type = L"click") {
    ui::Notification notification;
    notification.type = type;
    notification.sender = window_->FindControl(name);
    ASSERT_NE(notification.sender, nullptr) << platform::ToUtf8(name);
    window_->SendNotify(notification);
  }

  int PanelTab() const {
    // The cast takes for granted that set_layout is a tab layout.
    return static_cast<ui::TabLayout*>(window_->FindControl(L"set_layout"))->GetCurSel();
  }

  // Timer id used only by WaitForHeight, and killed again there.
  static constexpr uint32_t kPumpTimer = 4711;
  testing_support::TestEnvironment env_;
  testing_support::RecordingWebLog report_;
  testing_support::LogRecorder log_;
  std::unique_ptr<InstallUIMainWnd> window_;
};

// BuildInstallPath appends "Vornik Lumaclear" unless the last component already is exactly that
// name. Backslashes become slashes, and a trailing slash is dropped. The check is case-sensitive,
// so "vornik lumaclear" still gets the name appended.
TEST_F(SettingsPageTest, InstallPathAddsTheProductName) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"/mnt/x", L"/mnt/x/Vornik Lumaclear"},
      {L"/opt/Vornik", L"/opt/Vornik/Vornik Lumaclear"},
      {L"/mnt/x/", L"/mnt/x/Vornik Lumaclear"},
      {L"\\mnt\\x", L"/mnt/x/Vornik Lumaclear"},
      {L"/data/Apps/Vornik Lumaclear", L"/data/Apps/Vornik Lumaclear"},
      {L"/data/vornik lumaclear", L"/data/vornik lumaclear/Vornik Lumaclear"},
  };
  for (const auto& c : cases) {
    window_->SetInstallFolderText(c.first);
    EXPECT_EQ(window_->BuildInstallPath(), c.second) << platform::ToUtf8(c.first);
  }
}

// The picker hook records where it started, which must be the current folder. The chosen
// "/drive/Tools" gets the maker's folder appended, and that text must reach both the edit and the
// flow's copy. The space label reads the drive size from VORNIK_FIXED_DRIVES: 5368709120 bytes is
// 5 x 1024^3, shown as "5.0GB" in English. A second pick of "Vornik Apps" is kept as chosen, and a
// cancel changes neither copy.
TEST_F(SettingsPageTest, TheFolderPickerFillsTheEditTheFlowsCopyAndTheSpaceLabels) {
  CreateWindow();
  const std::string drive = env_.Root() + "/drive";
  std::filesystem::create_directories(drive + "/Tools");
  std::filesystem::create_directories(drive + "/Vornik Apps");
  env_.SetEnv("VORNIK_FIXED_DRIVES", drive + "=5368709120");
  window_->SetCurrentLanguage(LangEnglish);
  window_->ApplyLanguage();

  std::wstring startedIn;
  std::wstring answer = platform::FromUtf8(drive + "/Tools");
  ui::SetFolderPickerForTesting([&](const std::wstring& start, std::wstring* folder) {
    startedIn = start;
    *folder = answer;
    return true;
  });
  window_->SetInstallFolder(L"/opt/Vornik");
  Click(L"browser_btn");
  EXPECT_EQ(startedIn, L"/opt/Vornik");
  const std::wstring expected = platform::FromUtf8(drive + "/Tools/Vornik");
  EXPECT_EQ(TextOf(L"install_file_path_edit"), expected);
  EXPECT_EQ(window_->InstallFolderText(), expected);
  EXPECT_EQ(TextOf(L"space_free"), L"Space available : 5.0GB");

  answer = platform::FromUtf8(drive + "/Vornik Apps");
  Click(L"browser_btn");
  EXPECT_EQ(window_->InstallFolderText(), answer);

  // Cancel changes nothing.
  ui::SetFolderPickerForTesting([](const std::wstring&, std::wstring*) { return false; });
  Click(L"browser_btn");
  EXPECT_EQ(window_->InstallFolderText(), answer);
  EXPECT_EQ(TextOf(L"install_file_path_edit"), answer);
}

// The installer gets the folder between double quotes: a picked folder with
// one inside is refused with the invalid-path message, and the folder stays.
TEST_F(SettingsPageTest, ThePickerRefusesAFolderWithADoubleQuote) {
  // The message box hook records each dialog kind and answers 1. Exactly one path error is
  // expected, both copies keep "/opt/Vornik", and the refusal is logged with the full path.
  CreateWindow();
  std::vector<EnumMsgType> dialogs;
  window_->SetMessageBoxForTesting([&](EnumMsgType kind, const std::wstring&) {
    dialogs.push_back(kind);
    return 1;
  });
  const std::string quoted = env_.Root() + "/drive/Tools \"x\"";
  std::filesystem::create_directories(quoted);
  ui::SetFolderPickerForTesting([&](const std::wstring&, std::wstring* folder) {
    *folder = platform::FromUtf8(quoted);
    return true;
  });
  window_->SetInstallFolder(L"/opt/Vornik");
  Click(L"browser_btn");
  EXPECT_EQ(dialogs, std::vector<EnumMsgType>{MsgPathError});
  EXPECT_EQ(window_->InstallFolderText(), L"/opt/Vornik");
  EXPECT_EQ(TextOf(L"install_file_path_edit"), L"/opt/Vornik");
  EXPECT_TRUE(log_.Contains(" chosen folder refused, it holds a double quote: " + quoted));
}

// A product configuration name that is a path is never added to the folder.
TEST_F(SettingsPageTest, AProductNameThatIsAPathIsNotAddedToTheFolder) {
  CreateWindow();
  // The "Software_name" label is set to a relative path; BuildInstallPath must then return the
  // folder alone.
  window_->SetProductLabelForTesting(L"Software_name", L"../../etc");
  window_->SetInstallFolderText(L"/opt/Vornik");
  EXPECT_EQ(window_->BuildInstallPath(), L"/opt/Vornik");
}

TEST_F(SettingsPageTest, TypingIntoTheEditUpdatesTheFlowsCopy) {
  CreateWindow();
  window_->SetInstallFolder(L"/opt/Vornik");
  auto* edit = dynamic_cast<ui::Edit*>(window_->FindControl(L"install_file_path_edit"));
  ASSERT_NE(edit, nullptr);
  // Puts the caret after the last character, so InsertText appends "/Extra" to the end of the
  // text.
  edit->PressAt(edit->GetText().size(), 1, false);
  edit->InsertText(L"/Extra");
  EXPECT_EQ(window_->InstallFolderText(), L"/opt/Vornik/Extra");
  EXPECT_EQ(window_->BuildInstallPath(), L"/opt/Vornik/Extra/Vornik Lumaclear");
}

TEST_F(SettingsPageTest, TheLicenceBoxEnablesInstall) {
  CreateWindow();
  ui::Control* install = window_->FindControl(L"install_btn");
  // Install is disabled first, so the check can only pass through the checkbox click.
  install->SetEnabled(false);
  Click(L"license_checkbox");
  EXPECT_TRUE(install->IsEnabled());
}

// ---- The real window ----------------------------------------------------------------

class SettingsWindowTest : public SettingsPageTest {
 protected:
  void SetUp() override {
    // The skip comes before the base SetUp, so nothing is prepared without a display. Backend
    // start can still fail after the base SetUp; only then is CreateWindow required to succeed.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    SettingsPageTest::SetUp();
    if (!ui::GetBackend().Initialize()) GTEST_SKIP() << "the display refused GTK";
    ASSERT_TRUE(CreateWindow());
  }
};

TEST_F(SettingsWindowTest, OpensClosedInTheSystemsLanguage) {
  // LANGUAGE=de_CH gives German and region CH. The default folder is HOME plus
  // "/.local/opt/Vornik", shown in the edit and the flow's copy. The failure texts and the warning
  // image start hidden.
  EXPECT_TRUE(WaitForHeight(kClosed));
  int x = 0, y = 0, width = 0, height = 0;
  window_->GetWindowRect(&x, &y, &width, &height);
  EXPECT_EQ(width, 650);
  EXPECT_EQ(window_->GetCurrentLanguage(), LangGerman);
  EXPECT_EQ(static_cast<ui::Combo*>(window_->FindControl(L"language_combox"))->GetCurSel(),
            LangGerman);
  EXPECT_EQ(TextOf(L"install_btn"), GetLanguageText(L"install_page", L"install_btn", LangGerman));
  EXPECT_EQ(TextOf(L"license_text"), TextOf(L"license_german"));
  EXPECT_EQ(window_->Formats().progress,
            GetLanguageText(L"install_page", L"install_label", LangGerman));
  EXPECT_FALSE(window_->FindControl(L"text_fail_retry")->IsVisible());
  EXPECT_FALSE(window_->FindControl(L"text_fail_advice")->IsVisible());
  EXPECT_FALSE(window_->FindControl(L"img_warning")->IsVisible());
  const std::wstring folder = platform::FromUtf8(env_.Root() + "/home/.local/opt/Vornik");
  EXPECT_EQ(window_->DefaultInstallFolder(), folder);
  EXPECT_EQ(TextOf(L"install_file_path_edit"), folder);
  EXPECT_EQ(window_->InstallFolderText(), folder);
  EXPECT_EQ(window_->PageIndicators().size(), 3u);
  EXPECT_TRUE(log_.Contains(" System Region info is : CH"));
  EXPECT_TRUE(log_.HasPrefix(" Request For Product Config -- [Downloader Id]: "));
  EXPECT_TRUE(log_.Contains(" GetLanguageByLocalSystem: 2055"));
}

// Each step follows the rule table above. After the gear closes the panel, the licence link's flag
// is still set, but the settings tab shows, so the link opens the panel on its own tab. A second
// link click then closes it.
TEST_F(SettingsWindowTest, TheGearAndTheLicenceLinkFoldThePanelOutAndIn) {
  ASSERT_TRUE(WaitForHeight(kClosed));
  Click(L"install_setting");
  EXPECT_TRUE(WaitForHeight(kOpen));
  EXPECT_EQ(PanelTab(), InstallUIMainWnd::kSettingsTab);
  Click(L"license_link", L"link");  // the other switch: the licence tab, still open
  EXPECT_TRUE(WaitForHeight(kOpen));
  EXPECT_EQ(PanelTab(), InstallUIMainWnd::kLicenceTab);
  Click(L"install_setting");  // opened by the gear, other tab showing: switch back
  EXPECT_TRUE(WaitForHeight(kOpen));
  EXPECT_EQ(PanelTab(), InstallUIMainWnd::kSettingsTab);
  Click(L"install_setting");
  EXPECT_TRUE(WaitForHeight(kClosed));
  Click(L"license_link", L"link");  // its flag is still set, another tab shows
  EXPECT_TRUE(WaitForHeight(kOpen));
  EXPECT_EQ(PanelTab(), InstallUIMainWnd::kLicenceTab);
  Click(L"license_link", L"link");
  EXPECT_TRUE(WaitForHeight(kClosed));
}

TEST_F(SettingsWindowTest, ChoosingALanguageReappliesTheTextsAndKeepsTheHeight) {
  ASSERT_TRUE(WaitForHeight(kClosed));
  Click(L"install_setting");
  ASSERT_TRUE(WaitForHeight(kOpen));
  auto* combo = static_cast<ui::Combo*>(window_->FindControl(L"language_combox"));
  // The log is cleared so only lines from this language change are checked.
  log_.Clear();
  // The second argument lets the selection notify the window, which reapplies the texts.
  // Afterwards the licence layout has a fixed height of 1365, and the open height stays.
  ASSERT_TRUE(combo->SelectItem(LangArabic, true));
  EXPECT_EQ(window_->GetCurrentLanguage(), LangArabic);
  EXPECT_EQ(window_->FindControl(L"license_text_layout")->GetFixedHeight(), 1365);
  EXPECT_EQ(TextOf(L"install_btn"), GetLanguageText(L"install_page", L"install_btn", LangArabic));
  EXPECT_TRUE(log_.Contains(" ChangeLanguageTo: language_arabic.xml"));
  EXPECT_TRUE(WaitForHeight(kOpen));
}

}  // namespace
