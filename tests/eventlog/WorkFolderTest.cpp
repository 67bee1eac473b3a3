// Where the download goes: a folder only this user can write, on the roomiest
// drive when it may be ours there, else in the user's cache folder, else
// nowhere (and the run says so).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::function<void(const std::string& drive, const std::string& cache)> prepare;
  const char* where;  // "drive", "cache" or "" for none
  const char* note;   // a note InitLogPath leaves for the log
  bool needsRoot;
};

TEST(WorkFolderTest, TakesTheFirstFolderThatOnlyThisUserCanWrite) {
  const Case cases[] = {
      {"the roomiest drive", [](const std::string&, const std::string&) {}, "drive",
       " Work folder: ", false},
      {"a link on the drive",
       [](const std::string& drive, const std::string& cache) {
         fs::create_directories(cache + "/elsewhere");
         ASSERT_EQ(symlink((cache + "/elsewhere").c_str(), (drive + "/MVDownloader").c_str()), 0);
       },
       "cache", "MVDownloader is a link or no folder", false},
      {"the drive's folder made first by another user",
       [](const std::string& drive, const std::string&) {
         fs::create_directories(drive + "/MVDownloader");
         ASSERT_EQ(chown((drive + "/MVDownloader").c_str(), 4242, 4242), 0);
       },
       "cache", "MVDownloader is owned by another user", true},
      {"no usable folder at all",
       [](const std::string& drive, const std::string& cache) {
         ASSERT_EQ(chmod(drive.c_str(), 0777), 0);
         fs::create_directories(cache);
         ASSERT_EQ(chmod(cache.c_str(), 0777), 0);
       },
       "", " No work folder: nothing can be downloaded", false},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    testing_support::TestEnvironment env;
    const std::string cache = env.Root() + "/cache";
    env.SetEnv("XDG_CACHE_HOME", cache);
    c.prepare(env.Drive(), cache);
    CSingleUserLog* log = CSingleUserLog::GetInstance();
    log->ResetForTesting();
    const bool found = log->InitLogPath(L"lumaclear_setup");
    const std::string work = platform::ToUtf8(log->GetWorkFolder());
    const std::string where = c.where;
    EXPECT_EQ(found, !where.empty()) << c.name;
    const std::string expected = where == "drive"   ? env.Drive() + "/MVDownloader/lumaclear_setup"
                                 : where == "cache" ? cache + "/MVDownloader/lumaclear_setup"
                                                    : "";
    EXPECT_EQ(work, expected) << c.name;
    bool noted = false;
    for (const std::string& note : log->GetWorkFolderNotes())
      noted = noted || note.find(c.note) != std::string::npos;
    EXPECT_TRUE(noted) << c.name;
    if (!work.empty()) {
      struct stat status {};
      ASSERT_EQ(lstat(work.c_str(), &status), 0) << c.name;
      EXPECT_EQ(status.st_mode & 0777, 0700u) << c.name;
      EXPECT_EQ(status.st_uid, geteuid()) << c.name;
    }
  }
}

}  // namespace
