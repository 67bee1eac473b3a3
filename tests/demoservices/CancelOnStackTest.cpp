// Stopping an installation as users do, on the real program with its window:
// the close button and its question, or SIGTERM (a logout, a service stop),
// at each phase of an attempt against the local services stack. Before the
// product installer starts the program ends within seconds and installs and
// starts nothing, leaving a task file that a second start resumes from; a
// running installer is waited for; after success nothing more happens.
// Each case runs on a private Xvfb (tests/demoservices/cancel-at).
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "StackFixture.h"
#include "support/ChildProcess.h"

namespace demoservices_test {
namespace {

namespace fs = std::filesystem;

enum class Phase { kConfiguration, kDownload, kVerification, kInstaller, kFinished };

struct PhaseCase {
  Phase phase;
  const char* name;
  std::vector<std::string> stackOptions;
  const char* hold;       // VORNIK_TEST_HOLD, "" for none
  const char* installMs;  // how long the test installer takes
  const char* marker;     // a line of the installer's log that shows the phase
  bool installed;         // the product is installed in the end
  bool asks;              // the close button asks before closing
  int limitMs;            // the program ends this soon after the action
};

// The download is slowed so that a third of it takes a few seconds (ten
// slices of about 140 KB, four at a time at 64 KiB/s each); the other phases
// are reached at full speed.
const PhaseCase kPhases[] = {
    {Phase::kConfiguration,
     "Configuration",
     {"--configuration-delay", "120000"},
     "",
     "0",
     " Click install button",
     false,
     true,
     5000},
    {Phase::kDownload,
     "Download",
     {"--rate", "65536", "--slice-num", "10"},
     "",
     "0",
     " Tasks info, download success",
     false,
     true,
     5000},
    {Phase::kVerification,
     "Verification",
     {},
     "verification",
     "0",
     " Test hold: verification",
     false,
     true,
     5000},
    {Phase::kInstaller,
     "Installer",
     {},
     "",
     "4000",
     " Estimate install time is ",
     true,
     true,
     4000 + 5000},
    {Phase::kFinished, "Finished", {}, "launch", "0", " Test hold: launch", true, false, 5000},
};

struct Slice {
  int64_t start = 0;
  int64_t end = 0;
  int64_t downloaded = 0;
};

int64_t Number(const std::string& element, const std::string& name) {
  const std::string text = ElementText(element, name);
  return text == "<missing>" ? -1 : std::stoll(text);
}

std::vector<Slice> ReadTaskFile(const std::string& path) {
  const std::string xml = testing_support::ReadFile(path);
  std::vector<Slice> slices;
  for (size_t at = xml.find("<Task>"); at != std::string::npos; at = xml.find("<Task>", at + 1)) {
    const std::string task = xml.substr(at, xml.find("</Task>", at) - at);
    slices.push_back(
        {Number(task, "StartPos"), Number(task, "EndPos"), Number(task, "DownloadedPos")});
  }
  return slices;
}

// The bytes a slice claims to hold: all of it once complete, else up to its
// position (the last slice ends at the length itself).
int64_t ClaimedEnd(const Slice& slice, int64_t length) {
  if (slice.downloaded == slice.end) return std::min(slice.end, length - 1) + 1;
  return slice.downloaded > slice.start ? slice.downloaded : slice.start;
}

// The sum of "N bytes sent" over the installer's download lines of log.
int64_t InstallerBytesSent(const std::string& log) {
  static const std::regex sent("download GET /release/lumaclear_setup.exe.*, ([0-9]+) bytes sent");
  int64_t total = 0;
  std::istringstream lines(log);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line))
    if (std::regex_search(line, match, sent)) total += std::stoll(match[1]);
  return total;
}

class CancelOnStackTest : public StackTest,
                          public testing::WithParamInterface<std::tuple<PhaseCase, const char*>> {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    env_.SetEnv("DISPLAY", "");  // scripts/with-display starts a private Xvfb
    env_.SetEnv("HOME", env_.Root() + "/home");
    program_ = testing_support::CopyProgramTo(env_.Root() + "/program", VORNIK_SETUP_EXE);
  }

  std::string InstallFolder() const {
    return env_.Root() + "/home/.local/opt/Vornik/Vornik Lumaclear";
  }

  // The package's task file in the work folder, or "" when there is none.
  std::string TaskFile() const {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(env_.Drive(), error)) {
      const std::string path = entry.path().string();
      if (path.size() > 8 && path.compare(path.size() - 8, 8, ".exe.xml") == 0) return path;
    }
    return std::string();
  }

  // Runs the program until the phase's marker, acts, and returns what the
  // helper printed.
  std::string CancelAt(const PhaseCase& c, const std::string& action) {
    const std::string output = env_.Root() + "/cancel-at.txt";
    testing_support::ChildProcess run(SourceFile("scripts/with-display"),
                                      {SourceFile("tests/demoservices/cancel-at"), program_,
                                       c.marker, action, std::to_string(c.limitMs)},
                                      output);
    EXPECT_EQ(run.Wait(180000), 0) << testing_support::ReadFile(output);
    return testing_support::ReadFile(output);
  }

  // The bytes of the served installer that the local file claims, checked
  // against the installer itself; their number.
  int64_t ExpectConsistentTaskFile(const std::string& taskFile, const std::string& installer) {
    const std::string served = testing_support::ReadFile(installer);
    const std::string local = testing_support::ReadFile(taskFile.substr(0, taskFile.size() - 4));
    const std::vector<Slice> slices = ReadTaskFile(taskFile);
    EXPECT_FALSE(slices.empty());
    int64_t claimed = 0;
    for (const Slice& slice : slices) {
      const int64_t end = ClaimedEnd(slice, static_cast<int64_t>(served.size()));
      const int64_t count = end - slice.start;
      EXPECT_GE(count, 0);
      if (count <= 0) continue;
      EXPECT_LE(end, static_cast<int64_t>(local.size()));
      if (end > static_cast<int64_t>(local.size())) continue;
      EXPECT_EQ(local.compare(slice.start, count, served, slice.start, count), 0)
          << "slice at " << slice.start << " claims bytes it does not hold";
      claimed += count;
    }
    return claimed;
  }

  std::string program_;
};

TEST_P(CancelOnStackTest, StopsPromptlyAndInstallsOnlyOnceTheInstallerRan) {
  const PhaseCase& c = std::get<0>(GetParam());
  const std::string action = std::get<1>(GetParam());
  ASSERT_EQ(Start("", c.stackOptions).exitCode, 0);
  env_.SetEnv("VORNIK_SERVICES", Folder() + "/services.conf");
  env_.SetEnv("VORNIK_PRODUCT_INSTALL_MS", c.installMs);
  if (*c.hold != '\0') env_.SetEnv("VORNIK_TEST_HOLD", c.hold);

  const std::string printed = CancelAt(c, action);
  EXPECT_NE(printed.find("ended 0 "), std::string::npos) << printed;
  const bool asked = printed.find("asked") != std::string::npos;
  EXPECT_EQ(asked, action == "close" && c.asks) << printed;
  EXPECT_EQ(fs::exists(InstallFolder() + "/LumaclearApp.exe"), c.installed);
  EXPECT_FALSE(fs::exists(InstallFolder() + "/LumaclearApp.started"));

  if (c.phase != Phase::kDownload && c.phase != Phase::kVerification) return;
  // A second start resumes: only what the task file does not claim is
  // fetched again, apart from at most the slice each worker was in.
  const std::string taskFile = TaskFile();
  ASSERT_FALSE(taskFile.empty());
  // What the stack serves by default.
  const std::string served =
      (fs::path(VORNIK_PRODUCT_INSTALLER_DIR) / "vornik-product-installer-large").string();
  const int64_t claimed = ExpectConsistentTaskFile(taskFile, served);
  const int64_t total = static_cast<int64_t>(fs::file_size(served));
  const int64_t sentBefore = InstallerBytesSent(Log());

  env_.SetEnv("VORNIK_TEST_HOLD", "");
  std::string printedAgain;
  EXPECT_EQ(PressInstallOnDisplay(program_, env_.Root() + "/pictures",
                                  env_.Root() + "/demo-install.txt", &printedAgain),
            0)
      << printedAgain;
  EXPECT_TRUE(fs::exists(InstallFolder() + "/LumaclearApp.exe"));
  const int64_t refetched = InstallerBytesSent(Log()) - sentBefore;
  const int64_t slice = total / 10;
  EXPECT_LE(refetched, total - claimed + 4 * slice) << claimed << " of " << total << " claimed";
}

std::string CaseName(const testing::TestParamInfo<std::tuple<PhaseCase, const char*>>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::string(std::get<1>(info.param)) == "close" ? "Close" : "Sigterm");
}

INSTANTIATE_TEST_SUITE_P(Phases, CancelOnStackTest,
                         testing::Combine(testing::ValuesIn(kPhases),
                                          testing::Values("close", "term")),
                         CaseName);

}  // namespace
}  // namespace demoservices_test
