// Names from the server and the skin that become parts of paths: which pass,
// and how a refused one is shown in the log.
#include <gtest/gtest.h>

#include <string>

#include "PlainName.h"

namespace {

TEST(PlainNameTest, PathsQuotesAndControlCharactersAreNoNames) {
  struct Case {
    std::wstring text;
    bool plain;
  } cases[] = {
      {L"Vornik Lumaclear", true},
      {L"LumaclearApp.exe", true},
      {L"2.0.0.1", true},
      {L"v2.0-beta (x64)", true},
      {L"Vornik \u65E5\u672C", true},
      {L".hidden", true},
      {L"", true},
      {L"..", false},
      {L"../..", false},
      {L"a..b", false},
      {L"bin/sh", false},
      {L"/etc", false},
      {L"..\\..\\Windows", false},
      {L"App\\x.exe", false},
      {L"Vornik \"Lumaclear", false},
      {std::wstring(L"App\0.exe", 8), false},
      {L"App\n.exe", false},
      {L"App\t.exe", false},
      {L"App\x1b[31m.exe", false},
      {L"App\x7f", false},
      {L"App\x85", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainName(c.text), c.plain) << testing::PrintToString(c.text);
  }
}

TEST(PlainNameTest, TheLoggedTextIsBoundedAndHasNoControlCharacters) {
  EXPECT_EQ(NameForLog(L"../.."), "../..");
  EXPECT_EQ(NameForLog(L"a\nb\x1b[0m\x85"), "a?b?[0m?");
  const std::string logged = NameForLog(std::wstring(5000, L'x') + L"\n");
  EXPECT_EQ(logged, std::string(kLoggedNameLength, 'x') + "...");
  EXPECT_EQ(NameForLog(L""), "");
}

}  // namespace
