/*
 * Checks every language file in the embedded skin package against the English one and against what
 * the program reads from it. Load builds a file's control tree and turns each section of its one
 * layout into a map from key to text, keeping unnamed, non-Label or duplicated entries as
 * problems. The parameterised LanguageFileTest runs once per row of kLanguageFiles and compares
 * install_page and message_page with English through ForEachText. The checks cover the keys,
 * printf conversions, brace markup, empty texts, the drive-letter placeholder, the product name,
 * the two formats filled with a double, and the licence control. A last test checks that English
 * has every key the window and the dialogs look up.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "LanguageTable.h"
#include "LanguageTextParts.h"
#include "support/ProgramPackage.h"
#include "uitoolkit/MarkupBuilder.h"
#include "uitoolkit/ResourcePackage.h"
#include "uitoolkit/SkinPackage.h"
#include "uitoolkit/TextMarkup.h"

namespace skin_test {
// Lets gtest name a failing row by its name instead of dumping its bytes.
void PrintTo(const LanguageFiles& row, std::ostream* os) { *os << row.name; }
}  // namespace skin_test

namespace {

using skin_test::BraceTags;
using skin_test::kLanguageFiles;
using skin_test::LanguageFiles;
using skin_test::PrintfConversions;

constexpr std::size_t kNone = std::wstring::npos;
const wchar_t* const kSections[] = {L"install_page", L"message_page"};
const wchar_t kProduct[] = L"Vornik Lumaclear";

// The package is switched in once, at the first call. Later calls reuse that outcome, so a failed
// load fails every test that asks.
bool UseEmbeddedSkin() {
  static const bool ready = testing_support::UseProgramPackage();
  return ready;
}

// One section as the program reads it. Duplicate keys and children that are
// no named labels are kept as problems: the window would silently take one of
// the duplicates and skip the others.
struct SectionTexts {
  // Maps each key to its label text. ReadSection uses emplace, so of two labels with the same key
  // only the first is kept here.
  std::map<std::wstring, std::wstring> texts;
  std::vector<std::wstring> problems;
};

// A language file built the way the window and the dialogs build it.
struct LanguageFile {
  std::unique_ptr<ui::Control> root;
  std::map<std::wstring, SectionTexts> sections;

  const SectionTexts& Section(const std::wstring& name) const {
    // A missing section yields one shared empty SectionTexts, so callers compare it as having no
    // keys and need no null check.
    static const SectionTexts kMissing;
    const auto found = sections.find(name);
    return found == sections.end() ? kMissing : found->second;
  }
  // Returns null when the section or the key is missing, which tells a missing key apart from an
  // empty text.
  const std::wstring* Text(const std::wstring& section, const std::wstring& key) const {
    const SectionTexts& texts = Section(section);
    const auto found = texts.texts.find(key);
    return found == texts.texts.end() ? nullptr : &found->second;
  }
};

// Package entries use a backslash, so a row whose file is "x.xml" maps to "language\x.xml".
std::wstring PackagePath(const LanguageFiles& row) {
  return std::wstring(L"language\\") + row.file;
}

SectionTexts ReadSection(const ui::Control& section) {
  SectionTexts out;
  for (std::size_t i = 0; i < section.GetCount(); ++i) {
    const ui::Control* label = section.GetItemAt(i);
    const std::wstring& key = label->GetName();
    // Every child must be a Label with a non-empty name. Anything else is reported with its class
    // and name and left out of texts.
    if (label->GetClass() != L"Label" || key.empty()) {
      out.problems.push_back(L"not a named Label: " + label->GetClass() + L" " + key);
    } else if (!out.texts.emplace(key, label->GetText()).second) {
      out.problems.push_back(L"key given twice: " + key);
    }
  }
  return out;
}

LanguageFile Load(const LanguageFiles& row) {
  LanguageFile file;
  file.root = ui::BuildFreeStandingTree(PackagePath(row));
  // A missing tree, or a root that does not hold exactly one child, yields no sections.
  // IsInThePackageWithItsLayoutAndBothSections reports which of the two it was.
  if (file.root == nullptr || file.root->GetCount() != 1) return file;
  const ui::Control* layout = file.root->GetItemAt(0);
  for (std::size_t i = 0; i < layout->GetCount(); ++i) {
    const ui::Control* section = layout->GetItemAt(i);
    // Sections are keyed by name, so a later section with the same name replaces an earlier one.
    file.sections[section->GetName()] = ReadSection(*section);
  }
  return file;
}

// Walks the ordered map, so the keys come out sorted and a failed comparison with an empty vector
// lists them in order.
std::vector<std::wstring> KeysOnlyIn(const SectionTexts& these, const SectionTexts& others) {
  std::vector<std::wstring> keys;
  for (const auto& entry : these.texts) {
    if (others.texts.count(entry.first) == 0) keys.push_back(entry.first);
  }
  return keys;
}

std::size_t Count(const std::wstring& text, const std::wstring& part) {
  std::size_t count = 0;
  // The search resumes after each match, so matches never overlap: "%%%" holds one "%%".
  for (std::size_t at = text.find(part); at != kNone; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The window hands install_label and space_free exactly one double; any other
// conversion would read an argument that is not there.
bool TakesOneDouble(const std::wstring& format) {
  // Each literal %% is skipped. A conversion with '*' or a length modifier, or one that does not
  // end in a floating-point letter, rejects the format. For example, "%.1f%%" passes with one
  // double, while "%d" and "%lf" fail.
  int doubles = 0;
  for (const std::wstring& conversion : PrintfConversions(format)) {
    if (conversion == L"%%") continue;
    if (conversion.find_first_of(L"*hlLqjzt") != kNone ||
        std::wcschr(L"fFeEgGaA", conversion.back()) == nullptr) {
      return false;
    }
    ++doubles;
  }
  return doubles == 1;
}

std::wstring Format(const std::wstring& format, double value) {
  std::vector<wchar_t> buffer(4096);
  // The result is bounded at 4096 wide characters. swprintf returns a negative value on error or
  // when the text would not fit, and that case gives an empty string.
  const int written = std::swprintf(buffer.data(), buffer.size(), format.c_str(), value);
  return written < 0 ? std::wstring() : std::wstring(buffer.data(), written);
}

// Parses the markup and reduces it to plain text, so checks apply to what a label displays rather
// than to its tags.
std::wstring Shown(const std::wstring& text) { return ui::PlainText(ui::ParseTextMarkup(text)); }

class LanguageFileTest : public ::testing::TestWithParam<LanguageFiles> {
 protected:
  // An ASSERT in SetUp stops each test before its body runs when the package cannot be used.
  void SetUp() override { ASSERT_TRUE(UseEmbeddedSkin()) << "no embedded skin package"; }

  // Calls check(section, key, English text, this language's text) for every
  // English key that this language has; missing keys are another test's finding.
  template <typename Check>
  void ForEachText(Check check) const {
    // Both files are loaded anew on every call. English drives the loop, so keys found only in the
    // translation are never visited.
    const LanguageFile english = Load(kLanguageFiles[LangEnglish]);
    const LanguageFile translated = Load(GetParam());
    for (const wchar_t* section : kSections) {
      for (const auto& entry : english.Section(section).texts) {
        if (const std::wstring* text = translated.Text(section, entry.first)) {
          check(section, entry.first, entry.second, *text);
        }
      }
    }
  }
};

// Requires the entry in the package, a root holding one layout with the row's layout name, and
// exactly two children in that layout, namely the two sections.
TEST_P(LanguageFileTest, IsInThePackageWithItsLayoutAndBothSections) {
  const LanguageFiles& row = GetParam();
  EXPECT_TRUE(ui::GetResourcePackage()->HasEntry(PackagePath(row)));
  const LanguageFile file = Load(row);
  ASSERT_NE(nullptr, file.root) << "missing, not well-formed or without controls";
  ASSERT_EQ(1u, file.root->GetCount()) << "the root holds exactly the language's layout";
  const ui::Control* layout = file.root->GetItemAt(0);
  EXPECT_EQ(row.layout, layout->GetName());
  EXPECT_EQ(2u, layout->GetCount());
  for (const wchar_t* section : kSections) {
    EXPECT_EQ(1u, file.sections.count(section)) << section;
  }
}

// Only the translation's problems are checked here. English is a row of its own, so its problems
// show up on that row.
TEST_P(LanguageFileTest, HasExactlyTheKeysOfEnglish) {
  const LanguageFile english = Load(kLanguageFiles[LangEnglish]);
  const LanguageFile translated = Load(GetParam());
  for (const wchar_t* section : kSections) {
    const SectionTexts& theirs = english.Section(section);
    const SectionTexts& ours = translated.Section(section);
    EXPECT_EQ(std::vector<std::wstring>{}, ours.problems) << section;
    EXPECT_EQ(std::vector<std::wstring>{}, KeysOnlyIn(theirs, ours)) << section << ": missing";
    EXPECT_EQ(std::vector<std::wstring>{}, KeysOnlyIn(ours, theirs)) << section << ": unknown";
  }
}

// The program passes the same arguments whatever the language, so the translation must yield the
// same result from PrintfConversions as English.
TEST_P(LanguageFileTest, KeepsThePrintfConversionsOfEnglish) {
  ForEachText([](const std::wstring& section, const std::wstring& key, const std::wstring& english,
                 const std::wstring& text) {
    EXPECT_EQ(PrintfConversions(english), PrintfConversions(text)) << section << " " << key;
  });
}

// The brace tags must match English. Once parsed, no brace may remain in the shown text.
TEST_P(LanguageFileTest, KeepsTheMarkupOfEnglish) {
  ForEachText([](const std::wstring& section, const std::wstring& key, const std::wstring& english,
                 const std::wstring& text) {
    EXPECT_EQ(BraceTags(english), BraceTags(text)) << section << " " << key;
    // A tag the toolkit does not read would be shown to the user as it is.
    EXPECT_EQ(kNone, Shown(text).find_first_of(L"{}")) << section << " " << key;
  });
}

TEST_P(LanguageFileTest, FillsTheSameTextsAsEnglish) {
  ForEachText([](const std::wstring& section, const std::wstring& key, const std::wstring& english,
                 const std::wstring& text) {
    // An empty English text is a hidden or unused slot; an empty translation
    // of a shown one is a blank button or message.
    EXPECT_EQ(english.empty(), text.empty()) << section << " " << key;
    // The SSD dialog puts the drive letter where "**1**" stands.
    EXPECT_EQ(Count(english, L"**1**"), Count(text, L"**1**")) << section << " " << key;
    // Only texts whose English wording names the product must name it too; other texts are free to
    // add it.
    if (english.find(kProduct) != kNone) {
      EXPECT_NE(kNone, text.find(kProduct)) << section << " " << key << ": product name";
    }
  });
}

TEST_P(LanguageFileTest, FormatsFillAsTheWindowFillsThem) {
  const LanguageFile file = Load(GetParam());
  const std::wstring* progress = file.Text(L"install_page", L"install_label");
  const std::wstring* space = file.Text(L"install_page", L"space_free");
  ASSERT_NE(nullptr, progress);
  ASSERT_NE(nullptr, space);
  // Formatting with any other conversions would be undefined behaviour, so stop here.
  ASSERT_TRUE(TakesOneDouble(*progress)) << *progress;
  ASSERT_TRUE(TakesOneDouble(*space)) << *space;

  // The shown progress must contain 45 and exactly one '%', so the format needs a literal %% that
  // prints as one percent sign.
  const std::wstring shownProgress = Shown(Format(*progress, 45.0));
  EXPECT_NE(kNone, shownProgress.find(L"45")) << shownProgress;
  EXPECT_EQ(1u, Count(shownProgress, L"%")) << shownProgress;
  // This text is not passed through Shown. It must show at least one decimal: "%.1f" gives 12.3,
  // while "%.0f" gives 12 and fails.
  const std::wstring shownSpace = Format(*space, 12.34);
  EXPECT_NE(kNone, shownSpace.find(L"12.3")) << shownSpace;
}

// The row's licence control must be a RichEdit in License.xml that names the product. For any
// language but English, its text must also differ from license_english.
TEST_P(LanguageFileTest, LicenceIsInTheSkinUnderItsName) {
  const LanguageFiles& row = GetParam();
  const std::unique_ptr<ui::Control> licences = ui::BuildFreeStandingTree(L"License.xml");
  ASSERT_NE(nullptr, licences);
  const ui::Control* licence = ui::FindControl(licences.get(), row.licence);
  ASSERT_NE(nullptr, licence) << "License.xml has no control of that name";
  EXPECT_EQ(L"RichEdit", licence->GetClass());
  EXPECT_NE(kNone, licence->GetText().find(kProduct));
  if (row.language != LangEnglish) {
    const ui::Control* english = ui::FindControl(licences.get(), L"license_english");
    ASSERT_NE(nullptr, english);
    EXPECT_NE(english->GetText(), licence->GetText()) << "still the English licence";
  }

  // The window looks the licence up by name in its whole tree, so nothing
  // else in it may carry the name first.
  const ui::WindowMarkup window = ui::BuildWindowMarkup(L"InstallMainWnd.xml");
  ASSERT_NE(nullptr, window.root);
  const ui::Control* found = ui::FindControl(window.root.get(), row.licence);
  ASSERT_NE(nullptr, found);
  // Comparing texts catches another control of the same name that comes earlier in the window's
  // tree than the licence.
  EXPECT_EQ(licence->GetText(), found->GetText());
}

// One instance per row of kLanguageFiles, named by the row's name.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageFileTest, ::testing::ValuesIn(kLanguageFiles),
                         [](const ::testing::TestParamInfo<LanguageFiles>& info) {
                           return std::string(info.param.name);
                         });

// The keys the window reads from "install_page" and the dialogs from "message_page".
const wchar_t kInstallPageKeys[] =
    L"select_language_text install_btn install_setting license_link browser_btn space_need "
    L"space_free install_label install_path_text install_minbtn install_closebtn finish_label "
    L"start_app agree_improvement extra_text text_fail_retry retry_btn text_fail_advice "
    L"anima_text_1 anima_text_2 anima_text_3 anima_text_4 anima_text_5 anima_text_6 "
    L"anima_text_7 anima_text_8 anima_text_9 anima_text_10";
const wchar_t kMessagePageKeys[] =
    L"ReplaceDesText ReplaceQueText CancelDesText CancelQueText AppExistDesText AppExistQueText "
    L"PathErrorDesText InstallRunTimeOutDesText InstallRunTimeOutQueText MD5FailDesText "
    L"MD5FailQueText UrlFailDexText UrlFailQueText InternetFailDesText InternetFailQueText "
    L"InternetTimeoutDesText InternetTimeoutQueText NoEnoughSpaceDesText "
    L"ClickShortcutToLaunchText NotSupportSystemDesText AgreeDesText SuggestSSDText FinshDesText "
    L"FinshQueText YesText NoText ReplaceText CancelText ConfirmText OkButtonText "
    L"AgreeInstallText NotAgreeText AcceptText RejectText";

// Splits on whitespace, so the key lists may wrap across string literals as long as each literal
// ends with a space.
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  std::wistringstream stream(text);
  for (std::wstring word; stream >> word;) words.push_back(word);
  return words;
}

// Runs without the fixture, so it checks the package itself before reading the English file.
TEST(EnglishLanguageFileTest, CarriesEveryKeyTheProgramLooksUp) {
  ASSERT_TRUE(UseEmbeddedSkin());
  const LanguageFile english = Load(kLanguageFiles[LangEnglish]);
  for (const std::wstring& key : Words(kInstallPageKeys)) {
    EXPECT_NE(nullptr, english.Text(L"install_page", key)) << key;
  }
  for (const std::wstring& key : Words(kMessagePageKeys)) {
    EXPECT_NE(nullptr, english.Text(L"message_page", key)) << key;
  }
  const std::wstring* ssd = english.Text(L"message_page", L"SuggestSSDText");
  ASSERT_NE(nullptr, ssd);
  EXPECT_NE(kNone, ssd->find(L"**1**")) << "the SSD dialog could not name the drive";
}

}  // namespace
