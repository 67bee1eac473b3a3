/*
 * Checks where platform::GetProgramFilesFolder puts programs: an effective user id of 0, forced
 * through VORNIK_FORCE_EUID, always gets /opt whatever HOME holds, and any other id gets HOME plus
 * "/.local/opt".
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "PlatformTestSupport.h"
#include "platform/System.h"

using platform_test::ScopedEnv;

TEST(ProgramFilesTest, RootGetsOptEveryoneElseTheirOwnOptFolder) {
  struct Case {
    const char* euid;
    std::optional<std::string> home;
    std::wstring expected;
  };
  const Case cases[] = {
      {"0", "/home/ada", L"/opt"},
      {"0", std::nullopt, L"/opt"},
      {"1000", "/home/ada", L"/home/ada/.local/opt"},
      {"1000", "/home/ada//", L"/home/ada/.local/opt"},
      {"1000", "/", L"/.local/opt"},
  };
  for (const Case& c : cases) {
    ScopedEnv euid("VORNIK_FORCE_EUID", std::string(c.euid));
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::GetProgramFilesFolder(), c.expected) << c.euid;
  }
}

TEST(ProgramFilesTest, AnUnreadableStandInFallsBackToTheRealUser) {
  ScopedEnv euid("VORNIK_FORCE_EUID", std::string("root"));
  ScopedEnv home("HOME", std::string("/home/ada"));
  // "root" is not a number, so the forced id is ignored and the expected folder follows the test
  // process's real effective user id.
  EXPECT_EQ(platform::GetProgramFilesFolder(), geteuid() == 0 ? L"/opt" : L"/home/ada/.local/opt");
}
