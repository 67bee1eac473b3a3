// Texts of the skin package's language files, looked up by section
// ("install_page", "message_page") and key.
//
// A language file is parsed once per skin package and kept for the process
// (packages are never destroyed, so a kept tree never outlives its source).
// Any thread; lookups of different threads serialise on one lock.
#pragma once
#include <string>

#include "EnumLanguage.h"

namespace ui {
class Control;
}

// The text of the label named key inside the section of the language's
// file; empty when the file, the section or the key is missing.
std::wstring GetLanguageText(const std::wstring& section, const std::wstring& key,
                             EnumLanguage language);

// The parsed tree of the language's file in the current package, or null
// when it cannot be read. The tree is shared and must not be changed; the
// pointer stays valid for the process.
const ui::Control* GetLanguageTree(EnumLanguage language);
