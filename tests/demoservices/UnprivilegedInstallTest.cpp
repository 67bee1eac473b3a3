// The installer's main job run by an ordinary user, end to end: the stack's
// services, the real program on a private display of that user's, Install
// pressed like a user presses it. Nothing of the machine's is writable for
// that user but its home, so the download goes to its cache folder and the
// product to ~/.local/opt. Run as root, the test makes such a user (once) and
// runs everything under it; run by an ordinary user, it is that user.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StackFixture.h"
#include "support/ChildProcess.h"

namespace demoservices_test {
namespace {

namespace fs = std::filesystem;

constexpr char kUserName[] = "vornik-e2e";

// The account the test runs the program as; made when missing.
bool UnprivilegedAccount(uid_t* uid, gid_t* gid) {
  if (geteuid() != 0) {
    *uid = geteuid();
    *gid = getegid();
    return true;
  }
  if (getpwnam(kUserName) == nullptr) {
    testing_support::ChildProcess add(
        "/usr/sbin/useradd",
        {"--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
         "/usr/sbin/nologin", kUserName},
        "/dev/null");
    add.Wait(60000);
  }
  const passwd* account = getpwnam(kUserName);
  if (account == nullptr) return false;
  *uid = account->pw_uid;
  *gid = account->pw_gid;
  return true;
}

void GiveTo(const std::string& path, uid_t uid, gid_t gid) {
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
  }
  ASSERT_EQ(lchown(path.c_str(), uid, gid), 0);
}

// Every log of the folder (the window's run and the hidden runs it starts).
std::string AllLogs(const std::string& folder) {
  std::string text;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".log") text += testing_support::ReadFile(entry.path());
  }
  return text;
}

class UnprivilegedInstallTest : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    ASSERT_TRUE(UnprivilegedAccount(&uid_, &gid_));
    // The test's own machine folder is closed to other users; this one is
    // the user's, and everything the run needs is copied into it.
    std::string pattern = (fs::temp_directory_path() / "vornik-unprivileged-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    userRoot_ = pattern;
  }

  void TearDown() override {
    std::error_code ignored;
    if (!userRoot_.empty()) fs::remove_all(userRoot_, ignored);
  }

  std::string Home() const { return userRoot_ + "/home"; }

  // Copies the services file and the files it names into the user's folder.
  std::string UserServicesFile() {
    std::ifstream in(Folder() + "/services.conf");
    std::string text;
    for (std::string line; std::getline(in, line);) {
      for (const char* key : {"ca_file=", "trusted_signer="}) {
        if (line.rfind(key, 0) != 0) continue;
        const std::string source = line.substr(std::string(key).size());
        const std::string copy = userRoot_ + "/stack/" + fs::path(source).filename().string();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        line = key + copy;
      }
      text += line + "\n";
    }
    testing_support::WriteFile(userRoot_ + "/stack/services.conf", text);
    return userRoot_ + "/stack/services.conf";
  }

  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string userRoot_;
};

TEST_F(UnprivilegedInstallTest, AnOrdinaryUserInstallsIntoTheirHome) {
  ASSERT_EQ(Start("").exitCode, 0);
  for (const char* folder : {"/home", "/program", "/stack", "/registry", "/pictures", "/tools"}) {
    fs::create_directories(userRoot_ + folder);
  }
  const std::string program = testing_support::CopyProgramTo(userRoot_ + "/program", VORNIK_SETUP_EXE);
  for (const char* script : {"scripts/with-display", "tools/demo-install"}) {
    fs::copy_file(SourceFile(script), userRoot_ + "/tools/" + fs::path(script).filename().string());
  }
  const std::string services = UserServicesFile();
  GiveTo(userRoot_, uid_, gid_);
  // The machine's only fixed drive, whose root this user cannot write.
  const std::string drive = userRoot_ + "/drive";
  fs::create_directories(drive);
  ASSERT_EQ(chmod(drive.c_str(), 0755), 0);

  // The environment of a plain login: no stand-ins for folders the program
  // finds by itself.
  for (const char* name : {"APPDATA", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                           "VORNIK_FORCE_EUID", "DISPLAY", "XAUTHORITY"}) {
    env_.SetEnv(name, "");
  }
  env_.SetEnv("HOME", Home());
  env_.SetEnv("VORNIK_SERVICES", services);
  env_.SetEnv("VORNIK_FIXED_DRIVES", drive);
  env_.SetEnv("VORNIK_REGISTRY_ROOT", userRoot_ + "/registry");
  env_.SetEnv("VORNIK_MACHINE_ID", userRoot_ + "/machine-id");
  // A sanitizer build reads its leak suppressions as that user too.
  const char* leakOptions = std::getenv("LSAN_OPTIONS");
  const std::string suppressions = leakOptions ? leakOptions : "";
  const size_t named = suppressions.find("suppressions=");
  if (named != std::string::npos) {
    const size_t from = named + std::string("suppressions=").size();
    const std::string file = suppressions.substr(from, suppressions.find(':', from) - from);
    const std::string copy = userRoot_ + "/lsan.supp";
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    ASSERT_EQ(chmod(copy.c_str(), 0644), 0);
    env_.SetEnv("LSAN_OPTIONS", suppressions.substr(0, from) + copy +
                                    suppressions.substr(std::min(suppressions.size(),
                                                                 suppressions.find(':', from))));
  }

  std::vector<std::string> command = {userRoot_ + "/tools/with-display",
                                      userRoot_ + "/tools/demo-install", program,
                                      userRoot_ + "/pictures"};
  std::string runner = command[0];
  if (geteuid() == 0) {
    runner = "/usr/bin/setpriv";
    command.insert(command.begin(), {"--reuid=" + std::to_string(uid_),
                                     "--regid=" + std::to_string(gid_), "--clear-groups", "--"});
  } else {
    command.erase(command.begin());
  }
  const std::string output = userRoot_ + "/demo-install.txt";
  testing_support::ChildProcess run(runner, command, output);
  EXPECT_EQ(run.Wait(180000), 0) << testing_support::ReadFile(output);

  // Installed into the user's Program Files, by the user.
  const std::string installed = Home() + "/.local/opt/Vornik/Vornik Lumaclear/LumaclearApp.exe";
  struct stat status {};
  ASSERT_EQ(stat(installed.c_str(), &status), 0) << installed;
  EXPECT_EQ(status.st_uid, uid_);
  // Downloaded where only the user can write.
  const std::string work = geteuid() == 0 ? Home() + "/.cache/MVDownloader/lumaclear_setup"
                                          : drive + "/MVDownloader/lumaclear_setup";
  ASSERT_EQ(lstat(work.c_str(), &status), 0) << work;
  EXPECT_EQ(status.st_uid, uid_);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  const std::string log = AllLogs(Home() + "/.local/share/MVDownloader/logs/lumaclear_setup");
  EXPECT_NE(log.find(" Work folder: " + work), std::string::npos) << log;
  EXPECT_NE(log.find(" VerifyEmbeddedSignature result is 0, "), std::string::npos) << log;
  EXPECT_TRUE(LogShows("download GET /release/lumaclear_setup.exe"));
}

}  // namespace
}  // namespace demoservices_test
