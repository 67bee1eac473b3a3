// The interface languages as the screenshot tool names them: by the name in
// their language file ("english" for "language_english.xml"), with the
// interface language and the text language the pictures are shaped for.
#pragma once
#include <string>
#include <vector>

#include "EnumLanguage.h"

namespace screenshots {

struct Language {
  std::string name;       // "english", "japanese", ...
  EnumLanguage language;  // the interface language
  std::string tag;        // text language ("ja", "zh-tw", ...)
};

const std::vector<Language>& Languages();
// Null for an unknown name.
const Language* FindLanguage(const std::string& name);

}  // namespace screenshots
