/*
 * Renders the installer's main window in six states for one language. One MainWindow is built from
 * InstallMainWnd.xml and filled with the language once. It is then moved from state to state by
 * switching tab layouts, visibility and texts, with a render after each step. Every state inherits
 * what earlier steps set, so reordering the steps changes the pictures.
 */
#include "MainWindowPages.h"

#include "CAnima/CAnima.h"
#include "LanguageText.h"
#include "MainWindowLanguage.h"
#include "ProductConfig.h"
#include "uitoolkit/Canvas.h"
#include "uitoolkit/Combo.h"
#include "uitoolkit/ImageStore.h"
#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/Option.h"
#include "uitoolkit/Progress.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SkinPackage.h"
#include "uitoolkit/TabLayout.h"
#include "uitoolkit/gtk/OffscreenRenderer.h"

namespace screenshots {
namespace {

// Every shot is 650 pixels wide. The closed height serves the settings page with its panel shut
// and the running and finished pages; the open height serves the two settings tabs.
constexpr int kWidth = 650;
constexpr int kClosedHeight = 360;
constexpr int kOpenHeight = 560;

// The free space the pictures show.
constexpr double kPictureFreeGigabytes = 118.4;

class MainWindow {
 public:
  MainWindow(const Language& language, const LanguageTexts& texts)
      : language_(language), texts_(texts), markup_(ui::BuildWindowMarkup(L"InstallMainWnd.xml")) {}

  bool IsBuilt() const { return markup_.root != nullptr; }
  // Null when no control has that name, and Show, Select and SetText then do nothing; Select also
  // does nothing when the control is not a TabLayout.
  ui::Control* Find(const wchar_t* name) const { return ui::FindControl(markup_.root.get(), name); }

  void Show(const wchar_t* name, bool shown) {
    if (ui::Control* c = Find(name)) c->SetVisible(shown);
  }
  void Select(const wchar_t* tabs, int index) {
    if (auto* tab = dynamic_cast<ui::TabLayout*>(Find(tabs))) tab->SelectItem(index);
  }
  void SetText(const wchar_t* name, const std::wstring& text) {
    if (ui::Control* c = Find(name)) c->SetText(text);
  }

  // The window's own language step, then what its start-up puts into the
  // settings page (language list, install folder, licence box).
  void ApplyLanguage() {
    ui::Control* root = markup_.root.get();
    const ProductConfig product(root);
    LanguageContext context;
    context.language = language_.language;
    context.siteId = product.Int(L"Site_id");
    context.freeGigabytes = kPictureFreeGigabytes;
    context.productSize = product.Text(L"ProductSize");
    // Fills formats_, which SetProgress reads, so this has to run before any SetProgress call.
    ApplyLanguageToTree(root, GetLanguageTree(language_.language), context, &formats_);
    if (auto* combo = dynamic_cast<ui::Combo*>(Find(L"language_combox"))) {
      combo->SelectItem(ChooseLanguageItem(combo, language_.language));
    }
    SetText(L"install_file_path_edit", L"/opt/Vornik");
    if (auto* box = dynamic_cast<ui::Option*>(Find(L"license_checkbox"))) box->Select(true, false);
    SetProgress(0);
  }

  void SetProgress(int value) {
    // The label comes from the language's progress format, so 42 is written the way that language
    // writes numbers.
    SetText(L"install_label", FormatNumberText(formats_.progress, value));
    if (auto* bar = dynamic_cast<ui::Progress*>(Find(L"install_progress"))) bar->SetValue(value);
  }

  // The carousel as the running page starts it: CAnima's pictures from the
  // skin's frames and the captions of the language, page 1 on show.
  void PrepareCarousel() {
    // Counted as the window counts them, by the package's entries.
    int frames = 0;
    const ui::SkinPackage* package = ui::GetResourcePackage();
    // Counts 1.png, 2.png and so on until the first missing number. With entries 1 to 4 present
    // and 5 absent, frames ends at 4; with no package it stays 0.
    while (package != nullptr &&
           package->HasEntry(L"skin\\anima\\" + std::to_wstring(frames + 1) + L".png")) {
      ++frames;
    }
    CAnima::Setup setup;
    // CAnima gets a pointer to images_, the same store Render later hands to the renderer, while
    // anima itself is destroyed when this method returns.
    setup.images = &images_;
    setup.frameCount = frames;
    setup.owner = markup_.root.get();
    setup.fontName = LanguageBannerFont(language_.language);
    CAnima anima(std::move(setup));
    anima.Init(L"", L"");
    if (ui::Control* area = Find(L"image_play")) area->SetBkImage(ui::ParsePicture(L"FirstFrame"));
  }

  Shot Render(const std::string& name, int height) {
    return Shot{name, ui::RenderWindow(markup_.root.get(), markup_, images_, kWidth, height)};
  }

 private:
  const Language& language_;
  const LanguageTexts& texts_;
  ui::WindowMarkup markup_;
  ui::ImageStore images_;
  LanguageFormats formats_;
};

}  // namespace

std::vector<Shot> RenderMainWindowPages(const Language& language, const LanguageTexts& texts) {
  std::vector<Shot> shots;
  MainWindow window(language, texts);
  if (!window.IsBuilt()) return shots;
  window.ApplyLanguage();
  window.Show(L"install_setting", true);
  window.Show(L"license_link", true);
  for (const wchar_t* hidden : {L"text_fail_retry", L"text_fail_advice", L"img_warning"}) {
    window.Show(hidden, false);
  }
  window.Select(L"main_tablayout", 0);
  window.Select(L"page_layout", 0);
  // The settings page with its panel shut, then each of the panel's two tabs at the taller height.
  shots.push_back(window.Render("main_settings_closed", kClosedHeight));
  window.Select(L"set_layout", 0);
  shots.push_back(window.Render("main_settings_licence", kOpenHeight));
  window.Select(L"set_layout", 1);
  shots.push_back(window.Render("main_settings_options", kOpenHeight));

  window.Select(L"main_tablayout", 1);
  window.Select(L"page_layout", 1);
  window.PrepareCarousel();
  window.SetProgress(42);
  shots.push_back(window.Render("main_running", kClosedHeight));

  window.Select(L"main_tablayout", 0);
  // The finished page reuses tab 0 of the main layout, only with the completed background picture.
  if (ui::Control* page = window.Find(L"backgroudlayout")) {
    page->SetBkImage(ui::ParsePicture(L"skin/backgroud_complete.png"));
  }
  // Gets an empty text when the language file lacks the key.
  window.SetText(L"start_app", texts.Get(L"install_page", L"start_app"));
  window.Show(L"start_app", true);
  // The window hides the shortcut hint whenever the Start button shows.
  window.Show(L"text_startshortcut", false);
  shots.push_back(window.Render("main_finished_success", kClosedHeight));

  // The failure picture builds on the success state. It keeps the same page, relabels the button
  // with the retry text and shows the three failure controls that were hidden for the earlier
  // shots.
  window.SetText(L"start_app", texts.Get(L"install_page", L"retry_btn"));
  for (const wchar_t* shown : {L"text_fail_retry", L"text_fail_advice", L"img_warning"}) {
    window.Show(shown, true);
  }
  shots.push_back(window.Render("main_finished_failure", kClosedHeight));
  return shots;
}

}  // namespace screenshots
