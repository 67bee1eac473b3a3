// The texts, icon and buttons each kind of message dialog takes from a
// language file, on the real skin and on small injected trees: no window and
// no display involved.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LanguageText.h"
#include "dialogs/MessageBoxTexts.h"
#include "support/ProgramPackage.h"
#include "uitoolkit/Container.h"
#include "uitoolkit/Label.h"
#include "uitoolkit/MarkupBuilder.h"

namespace {

// Icon() returns the iconimage control's background file, and the expectations compare it with
// these two exact paths.
constexpr wchar_t kHelp[] = L"skin\\message_help.png";
constexpr wchar_t kExclamation[] = L"skin\\message_exclamation.png";

// Each Build replaces markup_ with a fresh tree for one kind, and Find, Text, Icon and NoShown
// only read that latest tree, so every kind in a loop is checked on its own tree.
class MessageBoxTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skin files read by Build and the language trees read by Page both come from the program
    // package, so each test stops here without it.
    ASSERT_TRUE(testing_support::UseProgramPackage());
  }
  // A dialog's tree as the skin builds it.
  void Build(EnumMsgType kind) {
    markup_ = ui::BuildWindowMarkup(MessageBoxSkinFile(kind));
    ASSERT_NE(nullptr, markup_.root);
  }
  static const ui::Control* Page(EnumLanguage language) {
    // The const_cast only lets the read-only language tree pass to FindControl, which takes a
    // non-const pointer; the result goes back out as const.
    auto* tree = const_cast<ui::Control*>(GetLanguageTree(language));
    return ui::FindControl(tree, kMessagePageSection);
  }
  ui::Control* Find(const wchar_t* name) const {
    ui::Control* control = ui::FindControl(markup_.root.get(), name);
    // EXPECT rather than ASSERT lets the test go on, and the null return makes Text and Icon
    // answer with a marker instead.
    EXPECT_NE(nullptr, control) << "no control " << name;
    return control;
  }
  std::wstring Text(const wchar_t* name) const {
    const ui::Control* control = Find(name);
    // "(missing)" matches no expected text, not even an empty one, so a lost control is never
    // taken for one the fill emptied.
    return control != nullptr ? control->GetText() : L"(missing)";
  }
  std::wstring Icon() const {
    const ui::Control* icon = Find(L"iconimage");
    return icon != nullptr ? icon->GetBkImage().file : L"(missing)";
  }
  bool NoShown() const {
    const ui::Control* no = Find(L"btn_no");
    return no != nullptr && no->IsVisible();
  }

  ui::WindowMarkup markup_;
};

// One row per kind: the texts expected after filling from the English section, whether btn_no must
// stay visible, and the icon.
struct EnglishCase {
  EnumMsgType kind;
  const wchar_t* describe;
  const wchar_t* question;
  const wchar_t* yes;
  const wchar_t* no;
  bool noShown;
  const wchar_t* icon;
};

TEST_F(MessageBoxTextsTest, EachKindTakesItsEnglishTextsIconAndButtons) {
  const EnglishCase cases[] = {
      {MsgReplace, L"{f 1}You have already installed Vornik Lumaclear on your computer.{/c}{/f}",
       L"Do you want to replace it?", L"Replace", L"Cancel", true, kHelp},
      {MsgCancel, L"{f 1}Are you sure to cancel installation?{/c}{/f}", L"", L"Yes", L"No", true,
       kHelp},
      // The second button gets its text and is hidden after.
      {MsgAppExist,
       L"{f 1}Vornik Lumaclear is running now. If you want to re-install it\uff0c please close it "
       L"firstly!{/c}{/f}",
       L"", L"OK", L"No", false, kHelp},
      {MsgPathError,
       L"{f 1}The installation path you have selected is invalid. Please choose again!{/c}{/f}",
       L"", L"OK", L"", false, kExclamation},
      {MsgMd5Fail, L"{f 1}Failed to verify MD5, please install it again{/c}{/f}", L"", L"Confirm",
       L"Cancel", false, kExclamation},
      {MsgUrlFail, L"{f 1}Failed to connect to the server, please install it again{/c}{/f}", L"",
       L"Confirm", L"Cancel", false, kExclamation},
      {MsgClickShortcut,
       L"After the program is installed, please click the Vornik Lumaclear shortcut on the "
       L"desktop to launch the program.",
       L"", L"Confirm", L"", false, kExclamation},
      {MsgNotSupportSystem, L"{f 1}Only compatible with 64-bit operating systems!{/c}{/f}", L"",
       L"OK", L"", false, kExclamation},
      {MsgAgree,
       L"To protect your interests and rights, please read and agree to the license agreement", L"",
       L"Agree and Install", L"Disagree", true, kExclamation},
  };
  for (const EnglishCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Build(c.kind);
    // None of these kinds contains the placeholder, so the caller's text appears in no expected
    // string.
    FillMessageBoxTexts(markup_.root.get(), c.kind, Page(LangEnglish), L"ignored");
    EXPECT_EQ(c.describe, Text(L"msg_describe"));
    EXPECT_EQ(c.question, Text(L"msg_question"));
    EXPECT_EQ(c.yes, Text(L"btn_yes"));
    EXPECT_EQ(c.no, Text(L"btn_no"));
    EXPECT_EQ(c.noShown, NoShown());
    EXPECT_EQ(c.icon, Icon());
  }
}

// Only the sentence's ending is compared, which keeps the test independent of the rest of the
// wording; the placeholder search then shows that none was left.
TEST_F(MessageBoxTextsTest, TheDriveSuggestionNamesTheCallersDrive) {
  Build(MsgSuggestSSD);
  FillMessageBoxTexts(markup_.root.get(), MsgSuggestSSD, Page(LangEnglish), L"E");
  const std::wstring describe = Text(L"msg_describe");
  const std::wstring ending = L"(E drive) to improve software performance.";
  // A shorter description would make the start passed to substr wrap around, and substr would
  // throw std::out_of_range.
  ASSERT_GE(describe.size(), ending.size());
  EXPECT_EQ(ending, describe.substr(describe.size() - ending.size()));
  EXPECT_EQ(std::wstring::npos, describe.find(kMessageTextPlaceholder));
  EXPECT_EQ(L"OK", Text(L"btn_yes"));
  EXPECT_EQ(L"No", Text(L"btn_no"));
  EXPECT_TRUE(NoShown());
  EXPECT_EQ(kExclamation, Icon());
}

TEST_F(MessageBoxTextsTest, EveryLanguageNamesTheDriveAndFillsEveryTextedKind) {
  for (int language = 0; language < kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    const ui::Control* page = Page(static_cast<EnumLanguage>(language));
    ASSERT_NE(nullptr, page);
    for (int kind = 0; kind < kMsgTypeCount; ++kind) {
      const auto type = static_cast<EnumMsgType>(kind);
      if (!MessageBoxKindHasTexts(type)) continue;
      SCOPED_TRACE(kind);
      Build(type);
      // The drive is wrapped in the Unicode left-to-right isolate and pop directional isolate
      // marks; below it must appear unchanged, marks included, in every language.
      FillMessageBoxTexts(markup_.root.get(), type, page, L"\u2066/mnt/ssd\u2069");
      EXPECT_FALSE(Text(L"msg_describe").empty());
      EXPECT_FALSE(Text(L"btn_yes").empty());
      // A hidden btn_no may keep an empty text, as MsgPathError's does in English.
      if (NoShown()) {
        EXPECT_FALSE(Text(L"btn_no").empty());
      }
      if (type == MsgSuggestSSD) {
        EXPECT_NE(std::wstring::npos, Text(L"msg_describe").find(L"\u2066/mnt/ssd\u2069"));
        EXPECT_EQ(std::wstring::npos, Text(L"msg_describe").find(kMessageTextPlaceholder));
      }
    }
  }
}

TEST_F(MessageBoxTextsTest, KindsWithoutTextsLeaveTheLayoutAsItIs) {
  // MsgFinish and values outside the enumeration: empty buttons, both shown.
  for (const int kind : {1, 16, 99, -1}) {
    SCOPED_TRACE(kind);
    const auto type = static_cast<EnumMsgType>(kind);
    EXPECT_FALSE(MessageBoxKindHasTexts(type));
    // Every kind without texts, valid or not, falls back to the general skin, so the checks below
    // see that skin's own state: empty texts, btn_no visible, the help icon.
    EXPECT_STREQ(L"MessageBox.xml", MessageBoxSkinFile(type));
    Build(type);
    // A real section and a drive are passed, so the unchanged tree shows that the fill skipped
    // these kinds and did not merely find nothing to read.
    FillMessageBoxTexts(markup_.root.get(), type, Page(LangEnglish), L"E");
    EXPECT_EQ(L"", Text(L"msg_describe"));
    EXPECT_EQ(L"", Text(L"btn_yes"));
    EXPECT_EQ(L"", Text(L"btn_no"));
    EXPECT_TRUE(NoShown());
    EXPECT_EQ(kHelp, Icon());
  }
}

// With the Japanese section the fill still leaves this kind's English texts as they are, because
// it takes nothing from the language file for it.
TEST_F(MessageBoxTextsTest, TheNetFrameworkPromptKeepsItsOwnLayoutAndTexts) {
  EXPECT_STREQ(L"MessageBox_down.xml", MessageBoxSkinFile(MsgNetFramework));
  EXPECT_FALSE(MessageBoxKindHasTexts(MsgNetFramework));
  Build(MsgNetFramework);
  EXPECT_EQ(452, markup_.window.size.cx);
  FillMessageBoxTexts(markup_.root.get(), MsgNetFramework, Page(LangJapanese), L"E");
  EXPECT_NE(std::wstring::npos, Text(L"msg_describe").find(L".NET Framework"));
  EXPECT_EQ(L"Download and install it now?", Text(L"msg_question"));
  EXPECT_EQ(L"Download", Text(L"btn_yes"));
  EXPECT_EQ(L"Cancel", Text(L"btn_no"));
  EXPECT_TRUE(NoShown());
}

// With no section every text is emptied, yet visibility and icon still follow the kind: MsgCancel
// keeps btn_no and the help icon, while MsgNoEnoughSpace hides btn_no and shows the exclamation
// icon.
TEST_F(MessageBoxTextsTest, WithoutTheSectionEveryTextIsEmptyAndTheButtonsFollowTheKind) {
  Build(MsgCancel);
  FillMessageBoxTexts(markup_.root.get(), MsgCancel, nullptr, L"");
  EXPECT_EQ(L"", Text(L"msg_describe"));
  EXPECT_EQ(L"", Text(L"btn_yes"));
  EXPECT_EQ(L"", Text(L"btn_no"));
  EXPECT_TRUE(NoShown());
  EXPECT_EQ(kHelp, Icon());

  Build(MsgNoEnoughSpace);
  FillMessageBoxTexts(markup_.root.get(), MsgNoEnoughSpace, nullptr, L"");
  EXPECT_EQ(L"", Text(L"msg_describe"));
  EXPECT_EQ(L"", Text(L"btn_yes"));
  EXPECT_FALSE(NoShown());
  EXPECT_EQ(kExclamation, Icon());
}

// A section with a few keys only, as a shortened translation would have.
TEST_F(MessageBoxTextsTest, AMissingKeyGivesAnEmptyTextAndTheOthersStay) {
  // The fill finds the section by this name and reads each key as the text of the child label with
  // that name.
  auto page = std::make_unique<ui::Container>();
  page->SetName(kMessagePageSection);
  const auto add = [&](const wchar_t* key, const wchar_t* text) {
    auto label = std::make_unique<ui::Label>();
    label->SetName(key);
    label->SetText(text);
    page->Add(std::move(label));
  };
  // Trace of **1**1**: its first **1** is replaced, the scan resumes after the inserted **1**, and
  // the remaining 1** holds no placeholder, so the whole message comes back unchanged.
  add(L"SuggestSSDText", L"**1**: use **1**, not **1**1**");
  add(L"AcceptText", L"Ja");
  Build(MsgSuggestSSD);
  // The stale text makes the empty result below show that a missing key clears the control rather
  // than leaving its earlier text.
  Find(L"btn_no")->SetText(L"stale");
  FillMessageBoxTexts(markup_.root.get(), MsgSuggestSSD, page.get(), L"**1**");
  // The caller's text is inserted as it is, never searched again.
  EXPECT_EQ(L"**1**: use **1**, not **1**1**", Text(L"msg_describe"));
  EXPECT_EQ(L"Ja", Text(L"btn_yes"));
  EXPECT_EQ(L"", Text(L"btn_no"));
  EXPECT_EQ(L"", Text(L"msg_question"));
}

// Neither a root lacking the dialog's controls nor a null root may fail, and a child count of zero
// shows that the fill created nothing.
TEST_F(MessageBoxTextsTest, ATreeWithoutTheDialogsControlsIsLeftAlone) {
  auto root = std::make_unique<ui::Container>();
  FillMessageBoxTexts(root.get(), MsgCancel, Page(LangEnglish), L"");
  FillMessageBoxTexts(nullptr, MsgCancel, Page(LangEnglish), L"");
  EXPECT_EQ(0u, root->GetCount());
}

// Covers adjacent placeholders ("**1****1**" gives "DD"), an empty replacement that deletes one, a
// trailing "**1" too short to match, and messages shorter than the placeholder or empty.
TEST(ReplacePlaceholderTest, ReplacesEveryPlaceholderOnce) {
  struct Case {
    const wchar_t* message;
    const wchar_t* text;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"drive (**1** drive).", L"E", L"drive (E drive)."},
      {L"**1****1**", L"D", L"DD"},
      {L"no placeholder", L"E", L"no placeholder"},
      {L"(**1**)", L"", L"()"},
      {L"(**1**) **1", L"**1**", L"(**1**) **1"},
      {L"*", L"E", L"*"},
      {L"", L"E", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, ReplacePlaceholder(c.message, kMessageTextPlaceholder, c.text))
        << c.message;
  }
  // An empty placeholder leaves the message unchanged, even one that holds "**1**".
  EXPECT_EQ(L"a**1**", ReplacePlaceholder(L"a**1**", L"", L"x"));
}

}  // namespace
