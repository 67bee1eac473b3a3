/*
 * Maps each interface language to its codes, names, file and control names and licence height
 * through one constant table indexed by the enum value. Every table lookup goes through a range
 * check that falls back to English. Two lookups also take a number (a downloader id, a site id)
 * that can override the table's answer. The banner font is chosen from ranges of enum values
 * rather than from the table.
 */
#include "EnumLanguage.h"

namespace {

// One row per language; the fields are returned unchanged by the lookups below, one field per
// lookup.
struct LanguageRow {
  const char* telemetryCode;
  const char* eventName;
  const char* installerCode;
  const wchar_t* productUrlKey;
  const wchar_t* fileName;
  const wchar_t* licenceControl;
  int licenceHeight;
};

// Row i answers for enum value i, so rows must stay in enum order: row 2 ("zh-cn") is LangChinese
// = 2. The array's declared size makes a twenty-first row a compile error.
constexpr LanguageRow kLanguages[kLanguageCount] = {
    {"en", "English", "en", L"product_url_english", L"language_english.xml", L"license_english",
     1370},
    {"ja", "Japanese", "ja", L"product_url_japanese", L"language_japanese.xml", L"license_japanese",
     1320},
    {"zh-cn", "Chinese", "zhcn", L"product_url_chinesesimp", L"language_chinese.xml",
     L"license_chinese", 1095},
    {"es", "Spanish", "es", L"product_url_spanish", L"language_spanish.xml", L"license_spanish",
     1440},
    {"de", "German", "de", L"product_url_german", L"language_german.xml", L"license_german", 1485},
    {"fr", "French", "fr", L"product_url_french", L"language_french.xml", L"license_french", 1410},
    {"ru", "Russian", "ru", L"product_url_russian", L"language_russian.xml", L"license_russian",
     1445},
    {"pt", "Portuguese", "pt", L"product_url_portuguese", L"language_portuguese.xml",
     L"license_portuguese", 1295},
    {"ar", "Arabic", "ar", L"product_url_arabic", L"language_arabic.xml", L"license_arabic", 1195},
    {"it", "Italiano", "it", L"product_url_italiano", L"language_italiano.xml", L"license_italiano",
     1345},
    {"zh-tw", "ChineseTrad", "zhtw", L"product_url_chinesetrad", L"language_chinesetrad.xml",
     L"license_chinesetrad", 1095},
    {"ko", "Korean", "ko", L"product_url_korean", L"language_korean.xml", L"license_korean", 1175},
    {"nl", "Nederlands", "nl", L"product_url_nederlands", L"language_nederland.xml",
     L"license_nederlands", 1485},
    {"id", "Indonesian", "id", L"product_url_indonesian", L"language_indonesian.xml",
     L"license_indonesian", 1370},
    {"tr", "Turkish", "tr", L"product_url_turkish", L"language_turkish.xml", L"license_turkish",
     1370},
    {"hi", "Hindi", "hi", L"product_url_hindi", L"language_hindi.xml", L"license_hindi", 1370},
    {"th", "Thai", "th", L"product_url_thai", L"language_thai.xml", L"license_thai", 1175},
    {"my", "Malay", "my", L"product_url_malay", L"language_malay.xml", L"license_malay", 1410},
    {"se", "Swedish", "se", L"product_url_swedish", L"language_swedish.xml", L"license_swedish",
     1410},
    {"cz", "Czech", "cz", L"product_url_czech", L"language_czech.xml", L"license_czech", 1410},
};

// Any value outside 0..19, such as -1 or 25, gets row 0 (English) instead of reading past the
// table.
const LanguageRow& RowOf(EnumLanguage language) {
  const int index = static_cast<int>(language);
  return (index >= 0 && index < kLanguageCount) ? kLanguages[index] : kLanguages[LangEnglish];
}

}  // namespace

const char* LanguageTelemetryCode(EnumLanguage language) { return RowOf(language).telemetryCode; }

const char* LanguageEventName(EnumLanguage language) { return RowOf(language).eventName; }

const char* LanguageInstallerCode(EnumLanguage language) { return RowOf(language).installerCode; }

// Only Japanese looks at the downloader id: downloader 118 gives "jp", while 121 or any unlisted
// id gives the table's "ja". Every other language ignores the id.
const char* LanguageInstallerCodeFor(EnumLanguage language, int32_t downloaderId) {
  static const int32_t kJpDownloaders[] = {117, 118, 119, 120, 122, 123, 124, 125};
  if (language == LangJapanese) {
    for (int32_t id : kJpDownloaders)
      if (id == downloaderId) return "jp";
  }
  return LanguageInstallerCode(language);
}

const wchar_t* LanguageProductUrlKey(EnumLanguage language) {
  return RowOf(language).productUrlKey;
}

const wchar_t* LanguageFileName(EnumLanguage language) { return RowOf(language).fileName; }

const wchar_t* LanguageLicenceControl(EnumLanguage language) {
  return RowOf(language).licenceControl;
}

// The range is checked here rather than through RowOf because the fallback height (1765) differs
// from English's 1370. Only simplified Chinese has the site list: site 93 gives 1900, any other
// site the table's 1095. ChineseTrad always uses its row.
int LanguageLicenceHeight(EnumLanguage language, int32_t siteId) {
  const int index = static_cast<int>(language);
  if (index < 0 || index >= kLanguageCount) return 1765;
  if (language == LangChinese) {
    static const int32_t kLongLicenceSites[] = {54, 93, 118, 127, 133, 290};
    for (int32_t site : kLongLicenceSites)
      if (site == siteId) return 1900;
  }
  return kLanguages[index].licenceHeight;
}

// The range test relies on enum order: values 3 to 9 (Spanish through Italiano, Arabic included)
// get Times New Roman. Out-of-range values, like every language not named here, get Microsoft
// YaHei.
const wchar_t* LanguageBannerFont(EnumLanguage language) {
  if (language == LangJapanese) return L"Meiryo UI";
  if (language >= LangSpanish && language <= LangItaliano) return L"Times New Roman";
  if (language == LangKorean) return L"batang";
  return L"Microsoft YaHei";
}
