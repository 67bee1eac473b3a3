// What each kind of message dialog shows: the skin file, the texts taken from
// the "message_page" section of a language file, the icon, and whether the
// second button stays. Works on a bare control tree (no window, no display),
// so the dialog and the screenshot tool fill their trees the same way.
// Pure functions over the trees they are given; call on the thread that owns
// the dialog's tree. The language tree is only read.
#pragma once
#include <string>

#include "dialogs/EnumMsgType.h"

namespace ui {
class Control;
}

// The section of a language file that holds the dialog texts.
extern const wchar_t kMessagePageSection[];
// Where the caller's text goes in the solid-state drive suggestion.
extern const wchar_t kMessageTextPlaceholder[];

// "MessageBox_down.xml" for MsgNetFramework, "MessageBox.xml" for every
// other value (unknown ones included).
const wchar_t* MessageBoxSkinFile(EnumMsgType kind);

// True for the kinds whose texts come from the language file (0, 2 to 4,
// 6 to 15); MsgFinish, MsgNetFramework and unknown values set none.
bool MessageBoxKindHasTexts(EnumMsgType kind);

// Fills the controls of root (a tree built from MessageBoxSkinFile(kind)):
// the texts of btn_yes, btn_no, msg_describe and msg_question, the icon of
// iconimage, and hides btn_no where the kind has only one button. Keys are
// looked up below messagePage; a null messagePage (a language file or section
// that could not be read) or a missing key gives an empty text. For
// MsgSuggestSSD every placeholder in the message becomes text (taken as it
// is; it is never searched again). Kinds without texts leave the tree as it
// is. Controls missing from the tree are skipped.
void FillMessageBoxTexts(ui::Control* root, EnumMsgType kind, const ui::Control* messagePage,
                         const std::wstring& text);

// Every occurrence of placeholder in message replaced by text, left to right;
// text is not searched again, so a text holding the placeholder is safe.
std::wstring ReplacePlaceholder(std::wstring message, const std::wstring& placeholder,
                                const std::wstring& text);
