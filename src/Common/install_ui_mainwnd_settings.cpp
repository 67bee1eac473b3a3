// The main window's settings page: its start-up (controls, licence box,
// install folder, language), the language list, the fold-out panel, the
// folder picker and the page's clicks. UI thread.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/install_ui_mainwnd.h"
#include "FuntionImpl.h"
#include "LanguageText.h"
#include "Logging.h"
#include "MainWindowLanguage.h"
#include "platform/Drives.h"
#include "platform/Encoding.h"
#include "platform/System.h"
#include "uitoolkit/Combo.h"
#include "uitoolkit/FolderPicker.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SkinPackage.h"
#include "uitoolkit/TabLayout.h"

namespace {

// Whether the fold-out panel was opened through install_setting and through
// license_link; kept for the process, as the window is made once.
bool g_panelOpenedBySettings = false;
// ToggleSettingsPanel picks one of the two flags by tab and writes the step's flag back into it.
// ResetSettingsPanelFlagsForTesting clears both.
bool g_panelOpenedByLicence = false;

// A notification without a sender matches no name, so the handlers below can test names without
// their own null check.
bool IsNamed(const ui::Notification& notification, const wchar_t* name) {
  return notification.sender != nullptr && notification.sender->GetName() == name;
}

}  // namespace

// ---- Start-up --------------------------------------------------------------------

void InstallUIMainWnd::CountCarouselFrames() {
  // With no resource package the count stays 0.
  carouselFrames_ = 0;
  const ui::SkinPackage* package = ui::GetResourcePackage();
  if (package == nullptr) return;
  // Frames are numbered from 1 and counted up to the first gap. With 1.png to 3.png present and
  // 4.png missing, the count ends at 3, even if 5.png exists.
  while (package->HasEntry(L"skin\\anima\\" + std::to_wstring(carouselFrames_ + 1) + L".png")) {
    ++carouselFrames_;
  }
}

// A missing required control is only logged, and start-up goes on. Every later FindControl must
// therefore still allow nullptr.
void InstallUIMainWnd::LookUpControls() {
  static const wchar_t* const kRequired[] = {L"closebtn",         L"minbtn",
                                             L"main_tablayout",   L"page_layout",
                                             L"set_layout",       L"install_file_path_edit",
                                             L"install_progress", L"install_label",
                                             L"space_need",       L"space_free",
                                             L"install_setting",  L"license_link",
                                             L"license_checkbox", L"install_btn",
                                             L"license_text",     L"license_text_layout",
                                             L"language_combox",  L"browser_btn",
                                             L"image_play",       L"backgroudlayout",
                                             L"start_app",        L"text_startshortcut"};
  for (const wchar_t* name : kRequired) {
    if (FindControl(name) == nullptr) LOG(INFO) << " control missing: " << platform::ToUtf8(name);
  }
  // The failure views start hidden. Each one that exists is hidden, and any that is absent is
  // skipped.
  for (const wchar_t* name : {L"text_fail_retry", L"text_fail_advice", L"img_warning"}) {
    if (ui::Control* control = FindControl(name)) control->SetVisible(false);
  }
  // Clearing first keeps a repeated call from doubling the list.
  pageIndicators_.clear();
  // The scan stops at the first missing number or at a control that is not an Option. With
  // option1, option2 and option4 present, only the first two are kept.
  for (int i = 1;; ++i) {
    auto* indicator =
        dynamic_cast<ui::Option*>(FindControl(L"image_play_option" + std::to_wstring(i)));
    if (indicator == nullptr) break;
    pageIndicators_.push_back(indicator);
  }
}

void InstallUIMainWnd::ReadProductChoices() {
  // An auto-run always starts with the licence box ticked. Otherwise the product setting
  // ChooseLicense must be exactly 1.
  const bool agreed = ProductConfig::AutoRun() || product_.Int(L"ChooseLicense") == 1;
  if (auto* box = dynamic_cast<ui::Option*>(FindControl(L"license_checkbox"))) {
    box->Select(agreed, false);
  }
  SetProductPageLanguage(-1);
}

void InstallUIMainWnd::StartLanguage() {
  // The system locale's language is only a request. ChooseLanguageItem maps it to a combo item,
  // even when the combo is null, and that index becomes the language, so the item order must
  // follow the language enumeration.
  const int requested = FuntionImpl::GetLanguageByLocalSystem();
  auto* combo = dynamic_cast<ui::Combo*>(FindControl(L"language_combox"));
  const int index = ChooseLanguageItem(combo, requested);
  if (combo != nullptr) combo->SelectItem(index);
  SetCurrentLanguage(static_cast<EnumLanguage>(index));
  CSingleUserLog::GetInstance()->UpdateCommonInfo(GetCurrentLanguage(),
                                                  platform::ToUtf8(GetProductVersion()));
  ApplyLanguage();
  // The window starts at the height with the fold-out panel closed.
  ResizeClient(kWindowWidth, kPanelClosedHeight);
}

// ---- Language --------------------------------------------------------------------

void InstallUIMainWnd::ApplyLanguage() {
  // The context is built afresh on each call, so the latest free space from UpdateSpaceLabels and
  // the current language both reach the texts. formats_ goes in by pointer and is what
  // UpdateSpaceLabels later formats with.
  LanguageContext context;
  context.language = GetCurrentLanguage();
  context.siteId = product_.Int(L"Site_id");
  context.freeGigabytes = freeGigabytes_;
  context.productSize = product_.Text(L"ProductSize");
  ApplyLanguageToTree(GetRoot(), GetLanguageTree(context.language), context, &formats_);
}

void InstallUIMainWnd::OnItemSelect(const ui::Notification& notification) {
  // Selections from any other list are ignored. wParam carries the chosen item's index.
  if (!IsNamed(notification, L"language_combox")) return;
  OnLanguageSelected(static_cast<int>(notification.wParam));
}

void InstallUIMainWnd::OnLanguageSelected(int index) {
  // The shipped list has one item per language; an item a skin adds beyond
  // them has no language file to switch to.
  if (index < 0 || index >= kLanguageCount) {
    LOG(INFO) << " language item without a language: " << index;
    return;
  }
  SetCurrentLanguage(static_cast<EnumLanguage>(index));
  // As at start-up, the event logger is given the new language together with the product version.
  CSingleUserLog::GetInstance()->UpdateCommonInfo(GetCurrentLanguage(),
                                                  platform::ToUtf8(GetProductVersion()));
  LOG(INFO) << " ChangeLanguageTo: " << platform::ToUtf8(LanguageFileName(GetCurrentLanguage()));
  ApplyLanguage();
}

// ---- The fold-out panel --------------------------------------------------------------

InstallUIMainWnd::PanelStep InstallUIMainWnd::NextPanelStep(bool flag, int shownTab, int tab) {
  // An unset flag always opens the panel on the asked tab. With the flag set, the tab already
  // shown closes the panel (selectTab -1 leaves the tab as it is) and clears the flag, while
  // another tab is switched to and the panel stays open.
  if (!flag) return PanelStep{tab, kPanelOpenHeight, true};
  if (shownTab == tab) return PanelStep{-1, kPanelClosedHeight, false};
  return PanelStep{tab, kPanelOpenHeight, true};
}

void InstallUIMainWnd::ToggleSettingsPanel(int tab) {
  // Each opener keeps its own flag. With the licence panel open, a settings click finds the
  // settings flag unset and switches to the settings tab. A second settings click then closes the
  // panel.
  bool& flag = tab == kSettingsTab ? g_panelOpenedBySettings : g_panelOpenedByLicence;
  auto* panel = dynamic_cast<ui::TabLayout*>(FindControl(L"set_layout"));
  const PanelStep step = NextPanelStep(flag, panel != nullptr ? panel->GetCurSel() : -1, tab);
  if (step.selectTab >= 0 && panel != nullptr) panel->SelectItem(step.selectTab);
  ResizeClient(kWindowWidth, step.height);
  flag = step.flag;
}

void InstallUIMainWnd::ResetSettingsPanelFlagsForTesting() {
  g_panelOpenedBySettings = false;
  g_panelOpenedByLicence = false;
}

// ---- The install folder ----------------------------------------------------------------

std::wstring InstallUIMainWnd::ProgramFilesFolder() { return platform::GetProgramFilesFolder(); }

std::wstring InstallUIMainWnd::AddProductFolder(const std::wstring& chosen) {
  // A path that holds the product folder name anywhere is kept as it is. Otherwise "/" is added
  // when missing and the name appended: "D:/Apps" becomes "D:/Apps/" plus the name, and an empty
  // path becomes "/" plus the name.
  if (chosen.find(L"Vornik") != std::wstring::npos) return chosen;
  std::wstring folder = chosen;
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder + L"Vornik";
}

void InstallUIMainWnd::SetInstallFolder(const std::wstring& text) {
  if (ui::Control* edit = FindControl(L"install_file_path_edit")) edit->SetText(text);
  // Both the edit and the copy kept by SetInstallFolderText are set, so the two agree.
  SetInstallFolderText(text);
}

void InstallUIMainWnd::BrowseInstallFolder() {
  const ui::Control* caption = FindControl(L"install_path_text");
  std::wstring chosen;
  // A cancelled picker leaves the folder and labels unchanged. The install_path_text caption (or
  // empty text) and the current folder are passed to the picker.
  if (!ui::PickFolder(this, caption != nullptr ? caption->GetText() : std::wstring(),
                      InstallFolderText(), &chosen)) {
    return;
  }
  // The installer gets the folder between double quotes; one inside would
  // split its /DIR= argument.
  if (chosen.find(L'"') != std::wstring::npos) {
    LOG(INFO) << " chosen folder refused, it holds a double quote: " << platform::ToUtf8(chosen);
    ShowMessageBox(MsgPathError, std::wstring());
    return;
  }
  // Free space is measured on the folder as picked, before the product folder is appended. A
  // failed measure keeps the old labels, and its result is not checked here.
  UpdateSpaceLabels(chosen);
  SetInstallFolder(AddProductFolder(chosen));
}

bool InstallUIMainWnd::UpdateSpaceLabels(const std::wstring& folder) {
  uint64_t freeBytes = 0;
  // On failure, freeGigabytes_ and the labels keep their last values.
  if (!platform::GetFreeBytesForCaller(folder, &freeBytes)) return false;
  // The byte count is divided in floating point, so 5368709120 bytes gives 5.0.
  freeGigabytes_ = static_cast<float>(freeBytes / 1024.0 / 1024.0 / 1024.0);
  FillSpaceLabels(GetRoot(), formats_, freeGigabytes_, product_.Text(L"ProductSize"));
  return true;
}

// ---- Notifications ---------------------------------------------------------------------

void InstallUIMainWnd::Notify(const ui::Notification& notification) {
  if (notification.type == L"link" && IsNamed(notification, L"license_link")) {
    ToggleSettingsPanel(kLicenceTab);
  } else if (notification.type == L"link" && IsNamed(notification, L"text_fail_advice")) {
    OpenAdviceLink();
  } else if (notification.type == L"textchanged" &&
             IsNamed(notification, L"install_file_path_edit")) {
    // The flow thread reads the folder from its copy, never from the edit.
    SetInstallFolderText(notification.sender->GetText());
  }
  // Every notification, handled above or not, still reaches the base window.
  ui::WindowBase::Notify(notification);
}

void InstallUIMainWnd::OnClick(const ui::Notification& notification) {
  // The pages' close buttons and cancel all share one handler.
  if (IsNamed(notification, L"closebtn") || IsNamed(notification, L"install_closebtn") ||
      IsNamed(notification, L"cancel_btn")) {
    OnCloseButton();
  } else if (IsNamed(notification, L"minbtn") || IsNamed(notification, L"install_minbtn")) {
    Minimize();
  } else if (IsNamed(notification, L"install_setting")) {
    ToggleSettingsPanel(kSettingsTab);
  } else if (IsNamed(notification, L"license_checkbox")) {
    // The agreement itself is asked for at Install.
    if (ui::Control* install = FindControl(L"install_btn")) install->SetEnabled(true);
  } else if (IsNamed(notification, L"browser_btn")) {
    BrowseInstallFolder();
  } else if (IsNamed(notification, L"install_btn")) {
    OnInstallPressed();
  } else if (IsNamed(notification, L"finish_btn")) {
    // Posting the close queues it, so the window closes from the message loop rather than inside
    // this click.
    PostMessage(ui::kMsgClose, 0, 0);
  } else if (IsNamed(notification, L"step_last")) {
    // Going back to the first page stops the carousel timer before switching.
    StopCarouselTimer();
    if (auto* main = dynamic_cast<ui::TabLayout*>(FindControl(L"main_tablayout"))) {
      main->SelectItem(0);
    }
  } else if (IsNamed(notification, L"start_app")) {
    // start_app serves two views: on the failure view it retries the install, otherwise it
    // launches the installed product.
    if (FailureViewShown()) {
      OnTryAgain();
    } else {
      LaunchInstalledProduct(true);
    }
  }
}
