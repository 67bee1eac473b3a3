// The shell's "open": what it opens runs as the desktop user. The opener is
// replaced by a recorder (VORNIK_SHELL_OPEN) that tells through a FIFO which
// user it ran as and what it was given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/Shell.h"
#include "support/TestEnvironment.h"

namespace {

using platform_test::ScopedEnv;
using platform_test::TempFolder;

// A program that writes "<uid> <first argument>" into a FIFO, and the reading
// end of that FIFO. Folder, program and FIFO are open to every user, so that
// the recorder also works when it runs as another user.
class OpenerRecorder {
 public:
  OpenerRecorder() {
    chmod(folder_.Path().c_str(), 0755);
    const std::string fifo = folder_ / "said";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    chmod(fifo.c_str(), 0666);
    testing_support::WriteFile(
        Program(), "#!/bin/sh\nprintf '%s %s\\n' \"$(id -u)\" \"$1\" > '" + fifo + "'\n");
    chmod(Program().c_str(), 0755);
    // Not blocking: no writer is there yet.
    reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader_, 0);
  }
  ~OpenerRecorder() {
    if (reader_ >= 0) close(reader_);
  }
  OpenerRecorder(const OpenerRecorder&) = delete;
  OpenerRecorder& operator=(const OpenerRecorder&) = delete;

  std::string Program() const { return folder_ / "opener"; }

  // The line the recorder wrote, without its line end; nullopt when none came
  // within timeoutMs.
  std::optional<std::string> Line(int timeoutMs = 10000) {
    std::string text;
    while (text.find('\n') == std::string::npos) {
      pollfd ready{reader_, POLLIN, 0};
      if (poll(&ready, 1, timeoutMs) <= 0) return std::nullopt;
      char buffer[256];
      const ssize_t got = read(reader_, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<size_t>(got));
      if (got == 0 && !text.empty()) break;  // the writer is gone
    }
    return text.substr(0, text.find('\n'));
  }

 private:
  TempFolder folder_;
  int reader_ = -1;
};

std::vector<std::wstring> Direct() { return {L"opener", L"https://www.vornik.com/"}; }

std::vector<std::wstring> AsUser(const std::wstring& user, const std::wstring& group) {
  return {L"setpriv", L"--reuid=" + user, L"--regid=" + group,       L"--init-groups",
          L"--",      L"opener",          L"https://www.vornik.com/"};
}

// Root acting for a user drops to that user (a user without a passwd entry
// keeps its id as its group); anyone else, or root on its own behalf, opens
// directly.
TEST(ShellTest, TheOpenerRunsAsTheUserRootActsFor) {
  struct Case {
    const char* what;
    std::optional<std::string> sudoUid;
    std::optional<std::string> pkexecUid;
    std::vector<std::wstring> asRoot;
  } cases[] = {
      {"neither", std::nullopt, std::nullopt, Direct()},
      {"sudo", "4242", std::nullopt, AsUser(L"4242", L"4242")},
      {"pkexec", std::nullopt, "4243", AsUser(L"4243", L"4243")},
      {"sudo before pkexec", "4242", "4243", AsUser(L"4242", L"4242")},
      {"sudo for root itself", "0", std::nullopt, Direct()},
      {"a negative id", "-5", "4243", AsUser(L"4243", L"4243")},
      {"no number", "abc", std::nullopt, Direct()},
      {"a number with a tail", "42x", std::nullopt, Direct()},
      {"empty", "", "", Direct()},
  };
  for (const Case& c : cases) {
    ScopedEnv sudo("SUDO_UID", c.sudoUid);
    ScopedEnv pkexec("PKEXEC_UID", c.pkexecUid);
    EXPECT_EQ(platform::CommandAsDesktopUser(L"opener", {L"https://www.vornik.com/"}),
              geteuid() == 0 ? c.asRoot : Direct())
        << c.what;
  }
}

TEST(ShellTest, WithoutAUserToActForTheOpenerRunsAsThisProcess) {
  testing_support::TestEnvironment env;
  OpenerRecorder recorder;
  ScopedEnv opener("VORNIK_SHELL_OPEN", recorder.Program());
  ScopedEnv sudo("SUDO_UID", std::nullopt);
  ScopedEnv pkexec("PKEXEC_UID", std::nullopt);
  int error = -1;
  ASSERT_TRUE(platform::ShellOpen(L"https://www.vornik.com/lumaclear", &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(recorder.Line(), std::to_string(geteuid()) + " https://www.vornik.com/lumaclear");
}

// The real drop: root with SUDO_UID set starts the opener as that user, as it
// starts the product.
TEST(ShellTest, RunAsRootForAUserTheOpenerRunsAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  testing_support::TestEnvironment env;
  OpenerRecorder recorder;
  ScopedEnv opener("VORNIK_SHELL_OPEN", recorder.Program());
  ScopedEnv sudo("SUDO_UID", std::to_string(nobody->pw_uid));
  ScopedEnv pkexec("PKEXEC_UID", std::nullopt);
  ASSERT_TRUE(platform::ShellOpen(L"/opt/Vornik/Vornik Lumaclear", nullptr));
  EXPECT_EQ(recorder.Line(), std::to_string(nobody->pw_uid) + " /opt/Vornik/Vornik Lumaclear");
}

}  // namespace
