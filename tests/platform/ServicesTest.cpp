/*
 * Drives platform::StopService against a fake systemctl that the fixture puts first in PATH. The
 * script appends its arguments to the file "calls" and exits with codes read from FAKE_*
 * variables. Each test compares the result code with the expected one, and the "calls" log shows
 * which steps StopService took and where it stopped: show-environment checks for a manager, then
 * status, then stop. The script exits 1 on any other subcommand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "PlatformTestSupport.h"
#include "platform/Services.h"
#include "support/TestEnvironment.h"

using platform_test::ScopedEnv;
using platform_test::TempFolder;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// A systemctl of our own first in PATH: it notes its arguments and answers
// with the exit codes the test puts into the environment.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = temp_ / "bin/systemctl";
    // The bin folder is created before the script is written into it, and chmod 0755 follows so
    // that a PATH lookup can run the script.
    mkdir((temp_ / "bin").c_str(), 0755);
    WriteFile(
        script,
        "#!/bin/sh\n"
        "echo \"$*\" >> '" +
            temp_ / "calls" +
            "'\n"
            "case \"$1\" in\n"
            "  show-environment) exit ${FAKE_MANAGER_EXIT:-0} ;;\n"
            "  status) exit ${FAKE_STATUS_EXIT:-0} ;;\n"
            "  stop) [ \"$FAKE_STOP_HANGS\" = 1 ] && exec sleep 60; exit ${FAKE_STOP_EXIT:-0} ;;\n"
            "esac\n"
            "exit 1\n");
    chmod(script.c_str(), 0755);
  }

  std::string Calls() const { return ReadFile(temp_ / "calls"); }

  TempFolder temp_;
  // Members initialize in declaration order, so temp_ already exists when path_ builds the PATH
  // entry from it.
  ScopedEnv path_{"PATH", temp_ / "bin" + ":/usr/bin:/bin"};
};

}  // namespace

TEST_F(ServicesTest, ResultsFollowTheManagersAnswers) {
  struct Case {
    const char* manager;
    const char* status;
    const char* stop;
    int expected;
    const char* calls;
  };
  // By these rows, status exit 1 or 3 means nothing is running, so StopDone comes back with no
  // stop call. Exit 4 gives Missing and exit 5 gives StatusUnreadable. A manager check that fails
  // ends the run after show-environment.
  const Case cases[] = {
      {"0", "0", "0", platform::kServiceStopDone,
       "show-environment\nstatus Svc\nstop Svc\n"},  // running, stopped
      {"1", "0", "0", platform::kServiceManagerUnavailable, "show-environment\n"},
      {"0", "4", "0", platform::kServiceMissing, "show-environment\nstatus Svc\n"},
      {"0", "3", "0", platform::kServiceStopDone, "show-environment\nstatus Svc\n"},
      {"0", "1", "0", platform::kServiceStopDone, "show-environment\nstatus Svc\n"},
      {"0", "5", "0", platform::kServiceStatusUnreadable, "show-environment\nstatus Svc\n"},
      {"0", "0", "1", platform::kServiceStopFailed, "show-environment\nstatus Svc\nstop Svc\n"},
  };
  for (const Case& c : cases) {
    // The script appends with >>, so the log is removed first to leave each row with only its own
    // calls.
    std::remove((temp_ / "calls").c_str());
    ScopedEnv manager("FAKE_MANAGER_EXIT", std::string(c.manager));
    ScopedEnv status("FAKE_STATUS_EXIT", std::string(c.status));
    ScopedEnv stop("FAKE_STOP_EXIT", std::string(c.stop));
    EXPECT_EQ(platform::StopService(L"Svc", 10000), c.expected)
        << c.manager << "/" << c.status << "/" << c.stop;
    EXPECT_EQ(Calls(), c.calls) << c.manager << "/" << c.status << "/" << c.stop;
  }
}

TEST_F(ServicesTest, AStopThatHangsIsCutOffAtTheLimit) {
  ScopedEnv hang("FAKE_STOP_HANGS", std::string("1"));
  const auto start = std::chrono::steady_clock::now();
  // With FAKE_STOP_HANGS the script execs sleep 60. Only StopService's 300 ms limit can end the
  // stop, and the 10 s bound shows that it did not wait for the sleep.
  EXPECT_EQ(platform::StopService(L"Svc", 300), platform::kServiceStopFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Calls(), "show-environment\nstatus Svc\nstop Svc\n");
}

TEST_F(ServicesTest, NoSystemctlMeansNoManager) {
  // PATH now names a folder that does not exist, so no systemctl can be found at all.
  ScopedEnv path("PATH", temp_ / "nothing-here");
  EXPECT_EQ(platform::StopService(L"Svc", 1000), platform::kServiceManagerUnavailable);
}
