// The ordered shutdown after the message loop when a worker thread of the
// window does not end in time: the process still ends, with 0 and its
// shutdown lines, and nothing the thread uses is freed under it (under the
// address sanitizer a use after free would end the child with an error
// instead).
#include <gtest/gtest.h>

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
// stop and keeps reading the window, then the shutdown with a short bound.
[[noreturn]] void ShutDownAroundAHungThread(const std::string& logFile) {
  vornik_log::ConfigureFileLog(logFile);
  if (!testing_support::UseProgramPackage()) std::exit(4);
  auto window = std::make_unique<InstallUIMainWnd>();
  std::atomic<bool> running{false};
  InstallUIMainWnd* shared = window.get();
  window->ThreadSlot(InstallUIMainWnd::kInstallThreadSlot).Start([shared, &running] {
    running = true;
    for (;;) {
      volatile int value = shared->ProgressValue();
      (void)value;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!running) std::this_thread::yield();
  auto mutex = std::make_unique<platform::NamedMutex>();
  mutex->Create(L"ZEL_Downloader_127", true, nullptr);
  ShutdownAfterLoop(&mutex, &window, 200);
  std::exit(3);  // the shutdown must not come back
}

TEST(ShutdownTest, AHungWorkerThreadEndsTheProcessWithZeroAndItsShutdownLines) {
  // The child is forked from here (no other thread runs yet), so it writes
  // into this test's folder.
  testing_support::TestEnvironment env;
  // No program file: the backlog's drain run is not started from a test.
  platform::SetModuleFilePathForTesting(platform::FromUtf8(env.Root() + "/missing/setup.exe"));
  const std::string logFile = env.Root() + "/shutdown.log";

  EXPECT_EXIT(ShutDownAroundAHungThread(logFile), ::testing::ExitedWithCode(0), "");

  const std::string log = testing_support::ReadFile(logFile);
  size_t at = 0;
  for (const char* line : {" Stop requested: the message loop ended", " Wait exit 1",
                           "InstallUIMainWnd WaitForAllThreadExit",
                           " worker thread 2 did not end in 200 ms", " Wait exit 2", " Wait exit 3",
                           " Leaving the process now: a worker thread of the window did not end"}) {
    at = log.find(line, at);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    if (at == std::string::npos) break;
  }
  platform::SetModuleFilePathForTesting(std::wstring());
}

}  // namespace
