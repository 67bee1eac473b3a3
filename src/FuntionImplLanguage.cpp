/*
 * Maps the user's interface language to one of the program's languages through a fixed id table,
 * and reads the user's region code. GetLanguageByLocalSystem reads the id, logs it and hands it to
 * LanguageOfUiLanguageId. GetSystemRegion logs the region in UTF-8, then widens it for the caller.
 */
#include <cstdint>
#include <initializer_list>

#include "FuntionImpl.h"
#include "Logging.h"
#include "platform/Encoding.h"
#include "platform/UiLanguage.h"

namespace FuntionImpl {
namespace {

// One row of the table: a language and every interface language id that selects it.
struct LanguageIds {
  EnumLanguage language;
  std::initializer_list<uint16_t> ids;
};

// English takes its own ids and every id not listed here.
const LanguageIds kLanguageIds[] = {
    {LangJapanese, {1041}},
    {LangChinese, {2052}},
    {LangChineseTrad, {1028, 3076}},
    {LangSpanish, {1034,  2058,  3082,  4106,  5130,  6154,  7178,  8202,  9226,  10250,
                   11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
    {LangGerman, {1031, 2055, 3079, 4103, 5127}},
    {LangFrench, {1036, 2060, 3084, 4108, 5132}},
    {LangRussian, {1049}},
    {LangPortuguese, {1046, 2070}},
    {LangArabic, {1025}},
    {LangItaliano, {1040, 2064}},
    {LangKorean, {1042, 2066}},
    {LangNederlands, {1043, 2067}},
    {LangIndonesian, {1057}},
    {LangTurkish, {1055}},
    {LangHindi, {1081}},
    {LangThai, {1054}},
    {LangMalay, {1086, 2110}},
    {LangSwedish, {1053, 2077}},
    {LangCzech, {1029}},
};

}  // namespace

// Scans the rows in table order and returns on the first equal id, so an id listed in two rows
// would select the earlier one. For example, 3076 selects LangChineseTrad, while 1033 is in no row
// and falls through to LangEnglish.
EnumLanguage LanguageOfUiLanguageId(uint16_t languageId) {
  for (const LanguageIds& row : kLanguageIds) {
    for (uint16_t id : row.ids)
      if (id == languageId) return row.language;
  }
  return LangEnglish;
}

EnumLanguage GetLanguageByLocalSystem() {
  // The id is logged before mapping, so the log keeps the raw id even when it ends up as English.
  const uint16_t id = platform::GetUserDefaultUILanguage();
  LOG(INFO) << " GetLanguageByLocalSystem: " << id;
  return LanguageOfUiLanguageId(id);
}

std::wstring GetSystemRegion() {
  const std::string region = platform::GetUserRegionCode();
  // The code is logged as the platform returned it, before the UTF-8 to wide conversion.
  LOG(INFO) << " System Region info is : " << region;
  return platform::FromUtf8(region);
}

}  // namespace FuntionImpl
