// The language step on the real skin's main-window tree, the formats it
// fills and the language list's fall-backs, all without a display.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "LanguageText.h"
#include "MainWindowLanguage.h"
#include "platform/Encoding.h"
#include "support/ProgramPackage.h"
#include "uitoolkit/Container.h"
#include "uitoolkit/Label.h"
#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/SkinPackage.h"

namespace {

class MainWindowLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::UseProgramPackage());
    markup_ = ui::BuildWindowMarkup(L"InstallMainWnd.xml");
    ASSERT_NE(markup_.root, nullptr);
  }

  ui::Control* Find(const std::wstring& name) const {
    return ui::FindControl(markup_.root.get(), name);
  }
  std::wstring TextOf(const std::wstring& name) const {
    const ui::Control* control = Find(name);
    return control != nullptr ? control->GetText() : L"<missing>";
  }
  LanguageFormats Apply(EnumLanguage language, int32_t siteId = 0, double freeGigabytes = 0,
                        const std::wstring& productSize = std::wstring()) {
    LanguageContext context;
    context.language = language;
    context.siteId = siteId;
    context.freeGigabytes = freeGigabytes;
    context.productSize = productSize;
    LanguageFormats formats;
    ApplyLanguageToTree(markup_.root.get(), GetLanguageTree(language), context, &formats);
    return formats;
  }

  ui::WindowMarkup markup_;
};

// A language file of labels given by hand: {name, text} in file order.
std::unique_ptr<ui::Control> MakeLanguageTree(
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> labels) {
  auto root = std::make_unique<ui::Container>();
  auto section = std::make_unique<ui::Container>();
  section->SetName(L"install_page");
  for (const auto& label : labels) {
    auto control = std::make_unique<ui::Label>();
    control->SetName(label.first);
    control->SetText(label.second);
    section->Add(std::move(control));
  }
  root->Add(std::move(section));
  return root;
}

TEST_F(MainWindowLanguageTest, ArabicFillsTheLicencePanelAndItsHeight) {
  Apply(LangArabic);
  EXPECT_EQ(Find(L"license_text_layout")->GetFixedHeight(), 1365);
  EXPECT_EQ(TextOf(L"license_text"), TextOf(L"license_arabic"));
  EXPECT_FALSE(TextOf(L"license_text").empty());
}

TEST_F(MainWindowLanguageTest, LicenceHeightFollowsLanguageAndSite) {
  struct Case {
    EnumLanguage language;
    int32_t siteId;
    int height;
  };
  const Case cases[] = {
      {LangChinese, 93, 2070},     {LangChinese, 290, 2070}, {LangChinese, 94, 1265},
      {LangChineseTrad, 93, 1265}, {LangJapanese, 0, 1490},  {LangGerman, 0, 1655},
      {LangEnglish, 93, 1540},     {LangCzech, 0, 1580},
  };
  for (const Case& c : cases) {
    Apply(c.language, c.siteId);
    EXPECT_EQ(Find(L"license_text_layout")->GetFixedHeight(), c.height)
        << c.language << " site " << c.siteId;
    EXPECT_EQ(TextOf(L"license_text"), TextOf(LanguageLicenceControl(c.language)));
  }
}

// Every install_page key that names a control gives that control its text;
// the two space labels are filled from their formats instead.
TEST_F(MainWindowLanguageTest, EveryInstallPageTextReachesItsControlInEveryLanguage) {
  for (int index = 0; index < kLanguageCount; ++index) {
    const auto language = static_cast<EnumLanguage>(index);
    Apply(language);
    ui::Control* section =
        ui::FindControl(const_cast<ui::Control*>(GetLanguageTree(language)), L"install_page");
    ASSERT_NE(section, nullptr) << index;
    int reached = 0;
    std::set<std::wstring> seen;
    for (size_t i = 0; i < section->GetCount(); ++i) {
      const ui::Control* label = section->GetItemAt(i);
      if (!seen.insert(label->GetName()).second) continue;  // the first one counts
      if (Find(label->GetName()) == nullptr) continue;
      if (label->GetName() == L"space_need" || label->GetName() == L"space_free") continue;
      EXPECT_EQ(TextOf(label->GetName()), label->GetText())
          << index << " " << platform::ToUtf8(label->GetName());
      ++reached;
    }
    // install_btn, install_setting, license_link, browser_btn, the captions, ...
    EXPECT_GE(reached, 10) << index;
  }
}

TEST_F(MainWindowLanguageTest, KeepsTheThreeFormatsAndFillsTheSpaceLabels) {
  const LanguageFormats formats = Apply(LangEnglish, 0, 118.44, L"2.3M");
  EXPECT_EQ(formats.progress, GetLanguageText(L"install_page", L"install_label", LangEnglish));
  EXPECT_EQ(formats.spaceFree, L"Space available : %.1fGB");
  EXPECT_EQ(formats.spaceNeed, L"Space required : 2.3M");
  EXPECT_EQ(TextOf(L"space_free"), L"Space available : 118.4GB");
  EXPECT_EQ(TextOf(L"space_need"), L"Space required : 2.3M");
  // The progress label shows its format until the progress fills it.
  EXPECT_EQ(TextOf(L"install_label"), formats.progress);
}

TEST_F(MainWindowLanguageTest, ShowsBothPanelSwitches) {
  Find(L"install_setting")->SetVisible(false);
  Find(L"license_link")->SetVisible(false);
  Apply(LangFrench);
  EXPECT_TRUE(Find(L"install_setting")->IsVisible());
  EXPECT_TRUE(Find(L"license_link")->IsVisible());
}

TEST_F(MainWindowLanguageTest, AMissingKeyLeavesTheControlsTextAndTheFirstOfTwoKeysWins) {
  Apply(LangGerman);
  const std::wstring german = TextOf(L"install_btn");
  const auto file = MakeLanguageTree({{L"browser_btn", L"first"},
                                      {L"browser_btn", L"second"},
                                      {L"space_need", L"Need %s!"},
                                      {L"no_such_control", L"x"}});
  LanguageContext context;
  context.productSize = L"7M";
  LanguageFormats formats;
  formats.spaceFree = L"Free %.0f";
  formats.progress = L"kept";
  ApplyLanguageToTree(markup_.root.get(), file.get(), context, &formats);
  EXPECT_EQ(TextOf(L"install_btn"), german);
  EXPECT_EQ(TextOf(L"browser_btn"), L"first");
  EXPECT_EQ(TextOf(L"space_need"), L"Need 7M!");
  // A file without a format keeps the one known before.
  EXPECT_EQ(formats.progress, L"kept");
  EXPECT_EQ(TextOf(L"space_free"), L"Free 0");
}

TEST_F(MainWindowLanguageTest, WithoutLicenceControlOrFileTheTextsStay) {
  // A tree without the licence holder and without any language file.
  auto root = std::make_unique<ui::Container>();
  auto text = std::make_unique<ui::Label>();
  text->SetName(L"license_text");
  text->SetText(L"old licence");
  root->Add(std::move(text));
  auto layout = std::make_unique<ui::Container>();
  layout->SetName(L"license_text_layout");
  layout->SetFixedHeight(77);
  ui::Control* layoutControl = root->Add(std::move(layout));
  LanguageContext context;
  context.language = LangKorean;
  ApplyLanguageToTree(root.get(), nullptr, context, nullptr);
  EXPECT_EQ(ui::FindControl(root.get(), L"license_text")->GetText(), L"old licence");
  EXPECT_EQ(layoutControl->GetFixedHeight(), 77);
}

// ---- Formats ----------------------------------------------------------------------

struct NumberCase {
  const wchar_t* format;
  double value;
  const wchar_t* expected;
};

TEST(LanguageFormatTest, NumberFormatsFillOneFloatingConversion) {
  const NumberCase cases[] = {
      {L"Space available : %.1fGB", 118.44, L"Space available : 118.4GB"},
      {L"%0.f%%", 42, L"42%"},
      {L"%0.f%%", 99.6, L"100%"},
      {L"%f", 1.5, L"1.500000"},
      {L"%5.1f|", 2.5, L"  2.5|"},
      {L"%-6.1f|", 1, L"1.0   |"},
      {L"%05.1f", -1.5, L"-01.5"},
      {L"%+.0f", 3, L"+3"},
      {L"% .0f", 3, L" 3"},
      {L"%.2e", 1234.5, L"1.23e+03"},
      {L"%G", 0.00001, L"1E-05"},
      {L"%lf", 2, L"2.000000"},
      {L"no placeholder", 5, L"no placeholder"},
      {L"100%% sure", 5, L"100% sure"},
      // Formats that do not fit one number are shown as they stand.
      {L"%d items", 5, L"%d items"},
      {L"%s", 5, L"%s"},
      {L"%.1f of %.1f", 5, L"%.1f of %.1f"},
      {L"%n", 5, L"%n"},
      {L"%*f", 5, L"%*f"},
      {L"%999f", 5, L"%999f"},
      {L"%.500f", 5, L"%.500f"},
      {L"trailing %", 5, L"trailing %"},
      {L"%Lf", 5, L"%Lf"},
      {L"", 5, L""},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(FormatNumberText(c.format, c.value), c.expected) << platform::ToUtf8(c.format);
  }
}

TEST(LanguageFormatTest, TheEnglishProgressFormatShowsTheValue) {
  const std::wstring format =
      L"{f 4}{c #000000}Installing, please wait...{/c} {/f}{f 0}{c #8372FF}%0.f%%{/c}{/f}{f 4}{c "
      L"#000000} completed.{/c}{/f}";
  EXPECT_EQ(FormatNumberText(format, 37.0),
            L"{f 4}{c #000000}Installing, please wait...{/c} {/f}{f 0}{c #8372FF}37%{/c}{/f}{f "
            L"4}{c #000000} completed.{/c}{/f}");
}

struct TextCase {
  const wchar_t* format;
  const wchar_t* value;
  const wchar_t* expected;
};

TEST(LanguageFormatTest, TextFormatsFillOneTextConversion) {
  const TextCase cases[] = {
      {L"Space required : %s", L"2.3M", L"Space required : 2.3M"},
      {L"Space required : 2.3M", L"9M", L"Space required : 2.3M"},
      {L"%ls", L"Größe", L"Größe"},
      {L"[%5s]", L"ab", L"[   ab]"},
      {L"[%-5s]", L"ab", L"[ab   ]"},
      {L"[%.2s]", L"abc", L"[ab]"},
      {L"%%s", L"x", L"%s"},
      {L"%s %s", L"x", L"%s %s"},
      {L"%d", L"x", L"%d"},
      {L"%.1f", L"x", L"%.1f"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(FormatTextText(c.format, c.value), c.expected) << platform::ToUtf8(c.format);
  }
}

// ---- The language list --------------------------------------------------------------

TEST_F(MainWindowLanguageTest, HiddenLanguageItemsFallBack) {
  ui::Control* combo = Find(L"language_combox");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->GetCount(), static_cast<size_t>(kLanguageCount));
  const auto hide = [combo](std::initializer_list<int> items) {
    for (size_t i = 0; i < combo->GetCount(); ++i) combo->GetItemAt(i)->SetVisible(true);
    for (int item : items) combo->GetItemAt(static_cast<size_t>(item))->SetVisible(false);
  };
  struct Case {
    std::initializer_list<int> hidden;
    int requested;
    int chosen;
  };
  const Case cases[] = {
      {{}, LangGerman, LangGerman},
      {{LangGerman}, LangGerman, LangEnglish},
      {{LangGerman, LangEnglish}, LangGerman, LangJapanese},
      {{LangEnglish, LangJapanese, LangChinese, LangGerman}, LangGerman, LangSpanish},
      {{LangEnglish}, LangArabic, LangArabic},
      {{}, 25, LangEnglish},
      {{}, -1, LangEnglish},
  };
  for (const Case& c : cases) {
    hide(c.hidden);
    EXPECT_EQ(ChooseLanguageItem(combo, c.requested), c.chosen) << c.requested;
  }
  std::initializer_list<int> all = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                    10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  hide(all);
  EXPECT_EQ(ChooseLanguageItem(combo, LangThai), 0);
  EXPECT_EQ(ChooseLanguageItem(nullptr, LangThai), LangThai);
  EXPECT_EQ(ChooseLanguageItem(nullptr, 42), 0);
}

}  // namespace
