/*
 * Checks the folder lookups in platform/Paths against environment variables and real folders in a
 * TempFolder. ScopedEnv sets or unsets each variable and restores it on leaving scope. The
 * runtime-folder tests build one kind of candidate with MakeCandidate and expect XDG_RUNTIME_DIR
 * to be taken only when it is a private folder of this user. Otherwise they expect a private
 * folder the program makes at the overridden path, or an empty result when that path is unfit too.
 * The rest covers the module path, directory creation, existence checks and file-name sanitizing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "PlatformTestSupport.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

using platform_test::ScopedEnv;
using platform_test::TempFolder;
using platform_test::Wide;
using testing_support::WriteFile;

// APPDATA wins over XDG_DATA_HOME and loses its trailing slash.
TEST(PathsTest, AppDataPrefersAppDataVariable) {
  ScopedEnv appData("APPDATA", "/data/appdata/");
  ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
  EXPECT_EQ(platform::GetAppDataFolder(), L"/data/appdata");
}

TEST(PathsTest, AppDataFallsBackToXdgDataHome) {
  ScopedEnv appData("APPDATA", std::nullopt);
  ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
  EXPECT_EQ(platform::GetAppDataFolder(), L"/data/xdg");
}

TEST(PathsTest, AppDataFallsBackToHome) {
  // An empty APPDATA counts as unset, so with no XDG_DATA_HOME the answer is HOME plus
  // .local/share.
  ScopedEnv appData("APPDATA", "");
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", "/home/tester");
  EXPECT_EQ(platform::GetAppDataFolder(), L"/home/tester/.local/share");
}

// With HOME unset, the home folder depends on the machine, so only the 13-character
// "/.local/share" ending is checked.
TEST(PathsTest, AppDataWithoutHomeUsesThePasswordDatabase) {
  ScopedEnv appData("APPDATA", std::nullopt);
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const std::wstring folder = platform::GetAppDataFolder();
  ASSERT_GE(folder.size(), 13u);
  EXPECT_EQ(folder.substr(folder.size() - 13), L"/.local/share");
}

// Trailing slashes collapse to one, and an unset or empty TMPDIR gives /tmp/.
TEST(PathsTest, TempFolderEndsInOneSlash) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(platform::GetTempFolder(), L"/var/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp//");
    EXPECT_EQ(platform::GetTempFolder(), L"/var/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(platform::GetTempFolder(), L"/tmp/");
  }
  {
    ScopedEnv tmp("TMPDIR", "");
    EXPECT_EQ(platform::GetTempFolder(), L"/tmp/");
  }
}

// The folders a runtime folder candidate is made of in the cases below.
enum class Candidate {
  // The order must match the names table in NameOf, which is indexed by the enum's value.
  kPrivate,
  kMissing,
  kOpenToGroup,
  kOpenToAll,
  kSymlink,
  kFile,
  kForeign,
  kReadOnly
};

// Makes the candidate at path; false when this user cannot make it (a
// folder of another user needs root).
bool MakeCandidate(Candidate kind, const std::string& path, const TempFolder& temp) {
  // Returns false only when the layout cannot be built. kForeign needs root to chown, and
  // kReadOnly is skipped for root because root can write into a 0500 folder.
  switch (kind) {
    case Candidate::kPrivate:
      return mkdir(path.c_str(), 0700) == 0;
    case Candidate::kMissing:
      return true;
    case Candidate::kOpenToGroup:
      // mkdir's mode is cut by the umask, so chmod sets the intended mode: 0770 opens the folder
      // to the group, 01777 to everyone with the sticky bit.
      return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0770) == 0;
    case Candidate::kOpenToAll:
      return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 01777) == 0;
    case Candidate::kSymlink:
      // A link to a folder that would itself pass.
      return mkdir((temp / "target").c_str(), 0700) == 0 &&
             symlink((temp / "target").c_str(), path.c_str()) == 0;
    case Candidate::kFile:
      WriteFile(path, "x");
      return true;
    case Candidate::kForeign:
      return geteuid() == 0 && mkdir(path.c_str(), 0700) == 0 &&
             chown(path.c_str(), 4242, 4242) == 0;
    case Candidate::kReadOnly:
      // Root writes into any folder.
      return geteuid() != 0 && mkdir(path.c_str(), 0500) == 0;
  }
  // Reached only when kind holds a value outside the enum.
  return false;
}

const char* NameOf(Candidate kind) {
  static const char* const names[] = {"private", "missing", "open to group", "open to all",
                                      "symlink", "file",    "foreign",       "read-only"};
  return names[static_cast<int>(kind)];
}

// Only the private folder is accepted, and the trailing slash on XDG_RUNTIME_DIR is dropped in the
// result. Every other kind, a missing folder included, falls back to the own folder.
TEST(PathsTest, RuntimeFolderIsOnlyAPrivateFolderOfThisUser) {
  struct Case {
    Candidate kind;
    bool accepted;
  };
  const Case cases[] = {
      {Candidate::kPrivate, true},      {Candidate::kMissing, false},
      {Candidate::kOpenToGroup, false}, {Candidate::kOpenToAll, false},
      {Candidate::kSymlink, false},     {Candidate::kFile, false},
      {Candidate::kForeign, false},     {Candidate::kReadOnly, false},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const std::string runtime = temp / "runtime";
    if (!MakeCandidate(c.kind, runtime, temp)) continue;  // a foreign folder needs root
    const std::string own = temp / "own";
    ScopedEnv standIn("VORNIK_PRIVATE_RUNTIME_FOLDER", own);
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime + "/");
    EXPECT_EQ(platform::GetRuntimeFolder(), Wide(c.accepted ? runtime : own)) << NameOf(c.kind);
  }
}

TEST(PathsTest, WithoutAUsableRuntimeDirTheProgramMakesItsOwnPrivateFolder) {
  // Unset, empty and relative XDG_RUNTIME_DIR values all fall back to the own folder, which must
  // be made as a 0700 directory owned by this user.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/folder"}) {
    TempFolder temp;
    const std::string own = temp / "own";
    ScopedEnv standIn("VORNIK_PRIVATE_RUNTIME_FOLDER", own);
    ScopedEnv runtime("XDG_RUNTIME_DIR",
                      xdg ? std::optional<std::string>(xdg) : std::optional<std::string>());
    EXPECT_EQ(platform::GetRuntimeFolder(), Wide(own));
    struct stat st {};
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
  }
  // The default own folder depends on the user id: uid 0 gets one under /run, other users one
  // under /tmp with the uid in its name (1000 here).
  EXPECT_EQ(platform::PrivateRuntimeFolderFor(0), L"/run/vornik");
  EXPECT_EQ(platform::PrivateRuntimeFolderFor(1000), L"/tmp/vornik-1000");
}

// A folder another user prepared in the program's place is never used, nor
// changed: without a place of its own the program keeps its locks inside
// the process.
TEST(PathsTest, APreparedOwnFolderThatIsNotPrivateIsRefusedAndLeftAlone) {
  // For each unfit prepared folder, GetRuntimeFolder is empty and EnsurePrivateFolder fails with a
  // reason. lstat before and after shows the mode and owner were left unchanged.
  for (Candidate kind :
       {Candidate::kOpenToAll, Candidate::kSymlink, Candidate::kFile, Candidate::kForeign}) {
    TempFolder temp;
    const std::string own = temp / "own";
    if (!MakeCandidate(kind, own, temp)) continue;
    struct stat before {};
    ASSERT_EQ(lstat(own.c_str(), &before), 0);
    ScopedEnv standIn("VORNIK_PRIVATE_RUNTIME_FOLDER", own);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(platform::GetRuntimeFolder(), L"") << NameOf(kind);
    std::string fault;
    EXPECT_FALSE(platform::EnsurePrivateFolder(Wide(own), &fault)) << NameOf(kind);
    EXPECT_FALSE(fault.empty());
    struct stat after {};
    ASSERT_EQ(lstat(own.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << NameOf(kind);
    EXPECT_EQ(after.st_uid, before.st_uid) << NameOf(kind);
  }
}

// The path is absolute and exists. The folder is its prefix ending in '/', with no '/' after it,
// so it runs up to the last slash.
TEST(PathsTest, ModulePathIsThisExecutable) {
  const std::wstring path = platform::GetModuleFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], L'/');
  EXPECT_TRUE(platform::PathExists(path));
  const std::wstring folder = platform::GetModuleFolder();
  EXPECT_EQ(folder.back(), L'/');
  EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
  EXPECT_EQ(path.find(L'/', folder.size()), std::wstring::npos);
}

// Setting an empty path ends the test value, so later tests see the real executable path again.
TEST(PathsTest, ModulePathCanBeStoodInFor) {
  platform::SetModuleFilePathForTesting(L"/opt/vornik/setup.bin");
  EXPECT_EQ(platform::GetModuleFilePath(), L"/opt/vornik/setup.bin");
  EXPECT_EQ(platform::GetModuleFolder(), L"/opt/vornik/");
  platform::SetModuleFilePathForTesting(L"");
  EXPECT_NE(platform::GetModuleFilePath(), L"/opt/vornik/setup.bin");
}

// Every missing parent is made, including a non-ASCII last part, and the first new parent has all
// owner bits. A trailing slash on an existing path and doubled slashes both succeed.
TEST(PathsTest, CreateDirectoriesMakesEveryParent) {
  TempFolder temp;
  const std::wstring deep = temp.WidePath() + L"/MVDownloader/logs/\u4e2d\u6587";
  EXPECT_TRUE(platform::CreateDirectories(deep));
  EXPECT_TRUE(platform::IsDirectory(deep));
  struct stat st {};
  ASSERT_EQ(stat((temp / "MVDownloader").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0700u);
  EXPECT_TRUE(platform::CreateDirectories(deep + L"/"));  // already there, trailing slash
  EXPECT_TRUE(platform::CreateDirectories(temp.WidePath() + L"//a//b"));
  EXPECT_TRUE(platform::IsDirectory(temp.WidePath() + L"/a/b"));
}

TEST(PathsTest, CreateDirectoriesFailsUnderAFile) {
  TempFolder temp;
  WriteFile(temp / "file", "x");
  // A file in the middle of the path and an empty path both fail.
  EXPECT_FALSE(platform::CreateDirectories(Wide(temp / "file/sub")));
  EXPECT_FALSE(platform::CreateDirectories(L""));
}

// PathExists does not follow links: a dangling link exists but is no directory, while a missing
// path does not exist.
TEST(PathsTest, ExistsAndIsDirectory) {
  TempFolder temp;
  WriteFile(temp / "file", "x");
  ASSERT_EQ(symlink((temp / "nowhere").c_str(), (temp / "dangling").c_str()), 0);
  EXPECT_TRUE(platform::PathExists(Wide(temp / "file")));
  EXPECT_FALSE(platform::IsDirectory(Wide(temp / "file")));
  EXPECT_TRUE(platform::PathExists(temp.WidePath()));
  EXPECT_TRUE(platform::IsDirectory(temp.WidePath()));
  EXPECT_TRUE(platform::PathExists(Wide(temp / "dangling")));
  EXPECT_FALSE(platform::IsDirectory(Wide(temp / "dangling")));
  EXPECT_FALSE(platform::PathExists(Wide(temp / "missing")));
}

// Letters, digits, '_', '.' and '-' stay. Space, slash, backslash and ':' become '_', and each
// non-ASCII character becomes one '_'.
TEST(PathsTest, SanitizeFileNamePart) {
  EXPECT_EQ(platform::SanitizeFileNamePart(L"ZEL_Downloader_277"), L"ZEL_Downloader_277");
  EXPECT_EQ(platform::SanitizeFileNamePart(L"a b/c\\d:e.f-g"), L"a_b_c_d_e.f-g");
  EXPECT_EQ(platform::SanitizeFileNamePart(L"\u4e2d"), L"_");
  EXPECT_EQ(platform::SanitizeFileNamePart(L""), L"");
}
