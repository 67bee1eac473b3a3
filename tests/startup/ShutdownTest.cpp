// The ordered shutdown after the message loop when a worker thread of the
// window does not end in time, or a termination signal cuts the wait for it
// short: the process still ends, with 0 and its shutdown lines, and nothing
// the thread uses is freed under it (under the address sanitizer a use after
// free would end the child with an error instead).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Common/install_ui_mainwnd.h"
#include "Common/wWndMain.h"
#include "Logging.h"
#include "SingleUserLog.h"
#include "platform/Encoding.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "support/ProgramPackage.h"
#include "support/TestEnvironment.h"

namespace {

// Runs in the death test's child: a window whose flow thread ignores every
// stop and keeps reading the window, then the shutdown with threadWaitMs as
// its bound. With signalAtShutdown the thread sends the process SIGTERM as
// soon as the shutdown has stopped the attempt, as a logout would.
[[noreturn]] void ShutDownAroundAHungThread(const std::string& logFile, uint32_t threadWaitMs,
                                            bool signalAtShutdown) {
  vornik_log::ConfigureFileLog(logFile);
  if (!testing_support::UseProgramPackage()) std::exit(4);
  auto window = std::make_unique<InstallUIMainWnd>();
  std::atomic<bool> running{false};
  InstallUIMainWnd* shared = window.get();
  window->ThreadSlot(InstallUIMainWnd::kInstallThreadSlot).Start([=, &running] {
    running = true;
    bool signalled = false;
    for (;;) {
      volatile int value = shared->ProgressValue();
      (void)value;
      if (signalAtShutdown && !signalled && shared->StopRequested()) {
        signalled = true;
        kill(getpid(), SIGTERM);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!running) std::this_thread::yield();
  auto mutex = std::make_unique<platform::NamedMutex>();
  mutex->Create(L"ZEL_Downloader_127", true, nullptr);
  ShutdownAfterLoop(&mutex, &window, threadWaitMs);
  std::exit(3);  // the shutdown must not come back
}

// A thread that never ends, and a thread that is still waited for when a
// termination signal comes: either way the process ends with 0, after the
// shutdown's lines, and without freeing what the thread uses.
TEST(ShutdownTest, AWorkerThreadThatIsNotWaitedForLeavesTheProcessWithZero) {
  struct Case {
    const char* name;
    uint32_t threadWaitMs;
    bool signal;
    const char* notWaited;
    const char* leaving;
  };
  const Case cases[] = {
      {"hung thread", 200, false, " worker thread 2 did not end in 200 ms",
       " Leaving the process now: a worker thread of the window did not end"},
      {"signal during the wait", 600000, true,
       " worker thread 2 not waited for: a termination signal came",
       " Leaving the process now: a termination signal came during the shutdown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The child is forked from here (no other thread runs yet), so it writes
    // into this test's folder.
    testing_support::TestEnvironment env;
    // No program file: the backlog's drain run is not started from a test.
    platform::SetModuleFilePathForTesting(platform::FromUtf8(env.Root() + "/missing/setup.exe"));
    const std::string logFile = env.Root() + "/shutdown.log";

    EXPECT_EXIT(ShutDownAroundAHungThread(logFile, c.threadWaitMs, c.signal),
                ::testing::ExitedWithCode(0), "");

    const std::string log = testing_support::ReadFile(logFile);
    size_t at = 0;
    for (const char* line : {" Stop requested: the message loop ended", " Wait exit 1",
                             "InstallUIMainWnd WaitForAllThreadExit", c.notWaited, " Wait exit 2",
                             " Wait exit 3", c.leaving}) {
      at = log.find(line, at);
      EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
      if (at == std::string::npos) break;
    }
    platform::SetModuleFilePathForTesting(std::wstring());
  }
}

}  // namespace
