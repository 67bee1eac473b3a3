/*
 * Creates downloaders for the engine tests and drives their runs: Downloader points each one at
 * the fixture's local and task paths with a shorter worker stop wait, and Supervise sets one
 * running, watches its downloaded count and then waits for its driver.
 */
#include "EngineTestSupport.h"

#include <chrono>

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::unique_ptr<CDownloader> EngineTest::Downloader(const std::string& url, int threads) const {
  auto downloader = std::make_unique<CDownloader>(url, LocalPath(), TaskFilePath(), threads);
  downloader->setWorkerStopWaitMs(5000);
  return downloader;
}

RunEnd EngineTest::Supervise(CDownloader* downloader, int stallMs) const {
  uint64_t generation = downloader->progressGeneration();
  downloader->setState(DriverRunning);
  int64_t lastBytes = downloader->downloadInfo().downloaded;
  Clock::time_point lastArrival = Clock::now();
  RunEnd end = RunEnd::kDriverFinished;
  while (downloader->state() != DriverStopping) {
    generation = downloader->waitForProgress(generation, 50);
    const int64_t downloaded = downloader->downloadInfo().downloaded;
    // Stall time runs from the last change of the downloaded count, so progress signals that bring
    // no new bytes still end in a stall stop.
    if (downloaded != lastBytes) {
      lastBytes = downloaded;
      lastArrival = Clock::now();
    } else if (Clock::now() - lastArrival > std::chrono::milliseconds(stallMs)) {
      downloader->setState(DriverStopping);
      end = RunEnd::kStalled;
    }
  }
  EXPECT_TRUE(downloader->waitForDriver(60000));
  return end;
}

}  // namespace engine_test
