/*
 * Maps each kind of message dialog to a row of language keys, an icon and a flag for the second
 * button, then fills a skin's control tree from that row. FillMessageBoxTexts gets the row through
 * TextsOf, which turns any value outside the table into the empty row. It reads each key as the
 * text of the control of that name below the message page, and writes the results into the fixed
 * control names of the dialog tree. Controls missing on either side are passed over.
 */
#include "dialogs/MessageBoxTexts.h"

#include "uitoolkit/Control.h"
#include "uitoolkit/ControlSearch.h"
#include "uitoolkit/Values.h"

const wchar_t kMessagePageSection[] = L"message_page";
const wchar_t kMessageTextPlaceholder[] = L"**1**";

namespace {

enum class Icon { Help, Exclamation };

// One row per kind. When hasTexts is false the tree is left as built. The four keys are control
// names looked up below the message page, and an empty key gives an empty text. When noShown is
// false, btn_no is hidden after filling.
struct KindTexts {
  bool hasTexts;
  Icon icon;
  const wchar_t* describe;
  const wchar_t* question;  // empty: the question stays empty
  const wchar_t* yes;
  const wchar_t* no;
  bool noShown;
};

// The row for MsgFinish, MsgNetFramework and any value outside the table; all its keys are empty.
constexpr KindTexts kNoTexts{false, Icon::Help, L"", L"", L"", L"", true};

// Indexed by EnumMsgType.
const KindTexts kKinds[kMsgTypeCount] = {
    {true, Icon::Help, L"ReplaceDesText", L"ReplaceQueText", L"ReplaceText", L"CancelText", true},
    kNoTexts,  // MsgFinish
    {true, Icon::Help, L"CancelDesText", L"CancelQueText", L"YesText", L"NoText", true},
    {true, Icon::Help, L"AppExistDesText", L"AppExistQueText", L"OkButtonText", L"NoText", false},
    {true, Icon::Exclamation, L"PathErrorDesText", L"", L"OkButtonText", L"", false},
    kNoTexts,  // MsgNetFramework keeps its layout's texts
    {true, Icon::Exclamation, L"InstallRunTimeOutDesText", L"InstallRunTimeOutQueText",
     L"ConfirmText", L"CancelText", false},
    {true, Icon::Exclamation, L"MD5FailDesText", L"MD5FailQueText", L"ConfirmText", L"CancelText",
     false},
    {true, Icon::Exclamation, L"UrlFailDexText", L"UrlFailQueText", L"ConfirmText", L"CancelText",
     false},
    {true, Icon::Exclamation, L"InternetFailDesText", L"InternetFailQueText", L"ConfirmText",
     L"CancelText", false},
    {true, Icon::Exclamation, L"InternetTimeoutDesText", L"InternetTimeoutQueText", L"ConfirmText",
     L"CancelText", false},
    {true, Icon::Exclamation, L"NoEnoughSpaceDesText", L"", L"OkButtonText", L"", false},
    {true, Icon::Exclamation, L"ClickShortcutToLaunchText", L"", L"ConfirmText", L"", false},
    {true, Icon::Exclamation, L"NotSupportSystemDesText", L"", L"OkButtonText", L"", false},
    {true, Icon::Exclamation, L"AgreeDesText", L"", L"AgreeInstallText", L"NotAgreeText", true},
    {true, Icon::Exclamation, L"SuggestSSDText", L"", L"AcceptText", L"RejectText", true},
};

const KindTexts& TextsOf(EnumMsgType kind) {
  // Comparing as an int sends a negative or too-large value, which the fixed underlying type
  // allows, to kNoTexts; for example 16 and -1 both give the empty row.
  const int index = static_cast<int>(kind);
  return index >= 0 && index < kMsgTypeCount ? kKinds[index] : kNoTexts;
}

std::wstring Lookup(const ui::Control* messagePage, const wchar_t* key) {
  // An empty key skips the search, so an unused question or second button gets an empty text.
  if (messagePage == nullptr || *key == 0) return std::wstring();
  // The search only reads; it takes a mutable tree for its other callers.
  const ui::Control* label = ui::FindControl(const_cast<ui::Control*>(messagePage), key);
  return label != nullptr ? label->GetText() : std::wstring();
}

void SetText(ui::Control* root, const wchar_t* name, const std::wstring& text) {
  // A name the skin lacks is skipped without notice.
  if (ui::Control* control = ui::FindControl(root, name)) control->SetText(text);
}

}  // namespace

const wchar_t* MessageBoxSkinFile(EnumMsgType kind) {
  return kind == MsgNetFramework ? L"MessageBox_down.xml" : L"MessageBox.xml";
}

bool MessageBoxKindHasTexts(EnumMsgType kind) { return TextsOf(kind).hasTexts; }

std::wstring ReplacePlaceholder(std::wstring message, const std::wstring& placeholder,
                                const std::wstring& text) {
  // An empty placeholder matches at every position; with an empty text the loop below would then
  // never move forward.
  if (placeholder.empty()) return message;
  // The search resumes just past the inserted text, so text is never expanded again: "a**1**b"
  // with text "X" becomes "aXb", and the next search starts at index 2.
  for (std::size_t at = message.find(placeholder); at != std::wstring::npos;
       at = message.find(placeholder, at + text.size())) {
    message.replace(at, placeholder.size(), text);
  }
  return message;
}

void FillMessageBoxTexts(ui::Control* root, EnumMsgType kind, const ui::Control* messagePage,
                         const std::wstring& text) {
  const KindTexts& texts = TextsOf(kind);
  // A null root or a kind without texts leaves the tree untouched.
  if (root == nullptr || !texts.hasTexts) return;
  std::wstring describe = Lookup(messagePage, texts.describe);
  // Only the solid-state drive suggestion uses the caller's text; every other kind ignores it.
  if (kind == MsgSuggestSSD) describe = ReplacePlaceholder(describe, kMessageTextPlaceholder, text);
  // btn_no gets its text even when it is hidden further down.
  SetText(root, L"btn_yes", Lookup(messagePage, texts.yes));
  SetText(root, L"btn_no", Lookup(messagePage, texts.no));
  SetText(root, L"msg_describe", describe);
  SetText(root, L"msg_question", Lookup(messagePage, texts.question));
  if (ui::Control* icon = ui::FindControl(root, L"iconimage")) {
    icon->SetBkImage(ui::ParsePicture(texts.icon == Icon::Help ? L"skin\\message_help.png"
                                                               : L"skin\\message_exclamation.png"));
  }
  // Hiding comes after filling. MessageBoxWnd reads whether btn_no is visible to decide on
  // unattended confirmation.
  if (!texts.noShown) {
    if (ui::Control* no = ui::FindControl(root, L"btn_no")) no->SetVisible(false);
  }
}
