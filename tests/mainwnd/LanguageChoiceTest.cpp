// The starting language from the user's interface language, and the region.
#include <gtest/gtest.h>

#include <string>

#include "FuntionImpl.h"
#include "support/LogRecorder.h"
#include "support/TestEnvironment.h"

namespace {

struct IdCase {
  uint16_t id;
  EnumLanguage language;
};

TEST(LanguageChoiceTest, InterfaceLanguageIdsMapToTheirLanguages) {
  const IdCase cases[] = {
      {1045, LangEnglish},  // Polish has no language of its own
      {0, LangEnglish},        {1033, LangEnglish},     {2057, LangEnglish},
      {11273, LangEnglish},    {1041, LangJapanese},    {2052, LangChinese},
      {1028, LangChineseTrad}, {3076, LangChineseTrad}, {4100, LangEnglish},  // zh-SG
      {1034, LangSpanish},     {2058, LangSpanish},     {20490, LangSpanish},
      {1031, LangGerman},      {2055, LangGerman},      {5127, LangGerman},
      {1036, LangFrench},      {5132, LangFrench},      {1049, LangRussian},
      {1046, LangPortuguese},  {2070, LangPortuguese},  {1025, LangArabic},
      {14337, LangEnglish},  // Arabic (U.A.E.) is not in the list
      {1040, LangItaliano},    {2064, LangItaliano},    {1042, LangKorean},
      {2066, LangKorean},      {1043, LangNederlands},  {2067, LangNederlands},
      {1057, LangIndonesian},  {1055, LangTurkish},     {1081, LangHindi},
      {1054, LangThai},        {1086, LangMalay},       {2110, LangMalay},
      {1053, LangSwedish},     {2077, LangSwedish},     {1029, LangCzech},
      {0xFFFF, LangEnglish},
  };
  for (const IdCase& c : cases) {
    EXPECT_EQ(FuntionImpl::LanguageOfUiLanguageId(c.id), c.language) << c.id;
  }
}

struct LocaleCase {
  const char* locale;
  EnumLanguage language;
};

TEST(LanguageChoiceTest, TheSystemLocaleChoosesTheStartingLanguage) {
  const LocaleCase cases[] = {
      {"pl_PL.UTF-8", LangEnglish},
      {"de_CH.UTF-8", LangGerman},
      {"es_MX.UTF-8", LangSpanish},
      {"zh_HK.UTF-8", LangChineseTrad},
      {"ja_JP.UTF-8", LangJapanese},
      {"ar_SA.UTF-8", LangArabic},
      // Only Arabic (Saudi Arabia) is listed; the other Arabic ids start in English.
      {"ar_EG.UTF-8", LangEnglish},
      {"C", LangEnglish},
  };
  for (const LocaleCase& c : cases) {
    testing_support::TestEnvironment env;
    env.SetEnv("LANGUAGE", "");
    env.SetEnv("LC_ALL", "");
    env.SetEnv("LC_MESSAGES", "");
    env.SetEnv("LANG", c.locale);
    testing_support::LogRecorder log;
    EXPECT_EQ(FuntionImpl::GetLanguageByLocalSystem(), c.language) << c.locale;
    EXPECT_TRUE(log.HasPrefix(" GetLanguageByLocalSystem: ")) << c.locale;
  }
}

TEST(LanguageChoiceTest, TheRegionIsTheLocalesTerritoryAndIsLogged) {
  testing_support::TestEnvironment env;
  env.SetEnv("LANGUAGE", "");
  env.SetEnv("LC_ALL", "");
  env.SetEnv("LC_MESSAGES", "");
  env.SetEnv("LANG", "de_CH.UTF-8");
  testing_support::LogRecorder log;
  EXPECT_EQ(FuntionImpl::GetSystemRegion(), L"CH");
  EXPECT_TRUE(log.Contains(" System Region info is : CH"));
}

}  // namespace
