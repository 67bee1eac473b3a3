/*
 * Holds the fixed table of interface languages and a lookup by file name. The table is built once
 * on first use and never changes. The pointers FindLanguage returns therefore stay valid for the
 * rest of the program, and every walk over Languages() sees this order.
 */
#include "Languages.h"

namespace screenshots {

const std::vector<Language>& Languages() {
  static const std::vector<Language> languages = {
      {"english", LangEnglish, "en"},
      {"japanese", LangJapanese, "ja"},
      {"chinese", LangChinese, "zh-cn"},
      {"spanish", LangSpanish, "es"},
      {"german", LangGerman, "de"},
      {"french", LangFrench, "fr"},
      {"russian", LangRussian, "ru"},
      {"portuguese", LangPortuguese, "pt"},
      {"arabic", LangArabic, "ar"},
      {"italiano", LangItaliano, "it"},
      {"chinesetrad", LangChineseTrad, "zh-tw"},
      {"korean", LangKorean, "ko"},
      {"nederland", LangNederlands, "nl"},
      {"indonesian", LangIndonesian, "id"},
      {"turkish", LangTurkish, "tr"},
      {"hindi", LangHindi, "hi"},
      {"thai", LangThai, "th"},
      {"malay", LangMalay, "ms"},
      {"swedish", LangSwedish, "sv"},
      {"czech", LangCzech, "cs"},
  };
  return languages;
}

const Language* FindLanguage(const std::string& name) {
  for (const Language& language : Languages()) {
    // Exact, case-sensitive match on the file name; the first entry with that name wins.
    if (language.name == name) return &language;
  }
  return nullptr;
}

}  // namespace screenshots
