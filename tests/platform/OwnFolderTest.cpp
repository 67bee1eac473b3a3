// Folders only this user can write: made where missing, refused where another
// user, a link or a loose mode could change what is inside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Encoding.h"
#include "platform/OwnFolder.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// An owner that is neither this user nor root.
constexpr uid_t kStranger = 4242;

// Each case names a layout, its setup, whether EnsureOwnFolder should accept it, and a piece of
// the fault text expected on refusal.
struct Case {
  const char* name;
  // Lays out base (already made, mode 0755) before the call.
  std::function<void(const std::string& base)> prepare;
  bool usable;
  const char* fault;  // a part of the reason when refused
  bool needsRoot;     // giving a file away takes root
};

// chmod comes after creation because create_directories applies the process umask and could not
// give modes such as 0777.
void MakeFolder(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Each case gets a fresh TestEnvironment with base at 0755. Cases that chown to a stranger run
// only as root. A sticky 01777 base is accepted while a plain 0777 one is refused.
TEST(OwnFolderTest, MakesChecksOrRefuses) {
  const Case cases[] = {
      {"nothing there yet", [](const std::string&) {}, true, "", false},
      {"ours already, 0755", [](const std::string& b) { MakeFolder(b + "/MVDownloader/x", 0755); },
       true, "", false},
      {"a sticky shared base", [](const std::string& b) { ASSERT_EQ(chmod(b.c_str(), 01777), 0); },
       true, "", false},
      {"a base anyone may write", [](const std::string& b) { ASSERT_EQ(chmod(b.c_str(), 0777), 0); },
       false, "may be written by others", false},
      {"a part anyone may write",
       [](const std::string& b) { MakeFolder(b + "/MVDownloader", 0777); }, false,
       "MVDownloader may be written by others", false},
      {"a part that is a link to a folder of ours",
       [](const std::string& b) {
         MakeFolder(b + "/elsewhere", 0700);
         ASSERT_EQ(symlink((b + "/elsewhere").c_str(), (b + "/MVDownloader").c_str()), 0);
       },
       false, "is a link or no folder", false},
      {"a part that is a pipe",
       [](const std::string& b) {
         MakeFolder(b + "/MVDownloader", 0700);
         ASSERT_EQ(mkfifo((b + "/MVDownloader/x").c_str(), 0600), 0);
       },
       false, "is a link or no folder", false},
      {"a part that is a file",
       [](const std::string& b) { testing_support::WriteFile(b + "/MVDownloader", "x"); }, false,
       "is a link or no folder", false},
      {"a part made first by another user",
       [](const std::string& b) {
         MakeFolder(b + "/MVDownloader", 0755);
         ASSERT_EQ(chown((b + "/MVDownloader").c_str(), kStranger, kStranger), 0);
       },
       false, "MVDownloader is owned by another user", true},
      {"a base of another user",
       [](const std::string& b) { ASSERT_EQ(chown(b.c_str(), kStranger, kStranger), 0); }, false,
       "is owned by another user", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    testing_support::TestEnvironment env;
    const std::string base = env.Root() + "/base";
    MakeFolder(base, 0755);
    c.prepare(base);
    // fault starts non-empty, so a success must clear it, not just leave it alone.
    std::string fault = "unchanged";
    const bool usable =
        platform::EnsureOwnFolder(platform::FromUtf8(base), L"MVDownloader/x", &fault);
    EXPECT_EQ(usable, c.usable) << c.name << ": " << fault;
    if (c.usable) {
      EXPECT_TRUE(fault.empty()) << c.name;
      struct stat status {};
      ASSERT_EQ(lstat((base + "/MVDownloader/x").c_str(), &status), 0) << c.name;
      EXPECT_TRUE(S_ISDIR(status.st_mode)) << c.name;
      EXPECT_EQ(status.st_uid, geteuid()) << c.name;
      // 077 & ~055 keeps only the group and other write bits (022). A folder may be readable by
      // others but never writable by them: mode 0755 gives 0.
      EXPECT_EQ(status.st_mode & 077 & ~055, 0u) << c.name;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
  }
}

// Every new part, middle and last, must come out exactly 0700.
TEST(OwnFolderTest, NewPartsAreClosedToEveryoneElse) {
  testing_support::TestEnvironment env;
  ASSERT_TRUE(platform::EnsureOwnFolder(platform::FromUtf8(env.Root()), L"a/b", nullptr));
  for (const char* part : {"/a", "/a/b"}) {
    struct stat status {};
    ASSERT_EQ(stat((env.Root() + part).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << part;
  }
}

// Empty names, parent steps, doubled, leading or trailing slashes and "." all fail with the same
// fault, and nothing is made under the root.
TEST(OwnFolderTest, RelativeNamesOnly) {
  testing_support::TestEnvironment env;
  for (const wchar_t* relative : {L"", L"../x", L"a/../b", L"a//b", L"/a", L"a/", L"."}) {
    std::string fault;
    EXPECT_FALSE(platform::EnsureOwnFolder(platform::FromUtf8(env.Root()), relative, &fault))
        << platform::ToUtf8(relative);
    EXPECT_NE(fault.find("no relative folder name"), std::string::npos) << fault;
  }
  EXPECT_FALSE(fs::exists(env.Root() + "/a"));
  EXPECT_FALSE(fs::exists(env.Root() + "/x"));
}

// A trailing slash is dropped from XDG_CACHE_HOME; a relative or empty value falls back to HOME
// plus .cache.
TEST(OwnFolderTest, CacheFolder) {
  testing_support::TestEnvironment env;
  env.SetEnv("XDG_CACHE_HOME", "/somewhere/cache/");
  EXPECT_EQ(platform::GetCacheFolder(), L"/somewhere/cache");
  env.SetEnv("XDG_CACHE_HOME", "relative/cache");
  env.SetEnv("HOME", "/home/someone");
  EXPECT_EQ(platform::GetCacheFolder(), L"/home/someone/.cache");
  env.SetEnv("XDG_CACHE_HOME", "");
  EXPECT_EQ(platform::GetCacheFolder(), L"/home/someone/.cache");
}

}  // namespace
