/*
 * Implements the supervision fixture. ProgressRecorder registers itself as the progress sink for
 * as long as it exists, stores each report under its mutex and then calls the optional callback.
 * SuperviseTest marks the network as alive before the base setup runs, sets four slices after it,
 * and clears the forced network state on teardown. TestSettings supplies short waits, and Download
 * runs SuperDownloadFile into the fixture's local path.
 */
#include "SuperviseFixture.h"

#include "platform/Encoding.h"
#include "platform/Network.h"

namespace supervise_test {

ProgressRecorder::ProgressRecorder(std::function<void(int64_t, int64_t)> onReport)
    : onReport_(std::move(onReport)) {
  RegisterDownloadProgress(this);
}

// Registering nullptr ends reporting, so the recorder must outlive any download that reports to
// it.
ProgressRecorder::~ProgressRecorder() { RegisterDownloadProgress(nullptr); }

void ProgressRecorder::UpdateDownloadProgress(int64_t downloaded, int64_t total) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.emplace_back(downloaded, total);
  }
  // The callback runs after the lock is released, so it may call Reports() without deadlocking on
  // the non-recursive mutex.
  if (onReport_) onReport_(downloaded, total);
}

std::vector<std::pair<int64_t, int64_t>> ProgressRecorder::Reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy taken under the lock, so the caller can read it while reports keep arriving.
  return reports_;
}

void SuperviseTest::SetUp() {
  // The supervisor pauses while the network seems down; here it is always up.
  env_.SetEnv("VORNIK_NETWORK_ALIVE", "1");
  TrustedDownloadTest::SetUp();
  // If the base setup failed fatally, the slice count is not set.
  if (HasFatalFailure()) return;
  SetSliceCount(4);
}

void SuperviseTest::TearDown() {
  platform::ForceNetworkAliveForTesting(-1);
  TrustedDownloadTest::TearDown();
}

std::wstring SuperviseTest::WideLocalPath() const { return platform::FromUtf8(LocalPath()); }

SupervisionSettings SuperviseTest::TestSettings() {
  SupervisionSettings settings;
  // These give a 10 s stall limit, four workers, a 5 s wait for workers to stop and no pause while
  // the network is down.
  settings.stallLimitMs = 10000;
  settings.driverWaitMs = 60000;
  settings.networkDownPauseMs = 0;
  settings.threadCount = 4;
  settings.workerStopWaitMs = 5000;
  return settings;
}

int SuperviseTest::Download(const std::string& url, bool mainDownload, std::string* cdnSummary,
                            const SupervisionSettings& settings) const {
  // cdnSummary is dereferenced, so it must not be null.
  return CDownLoadImpl(settings).SuperDownloadFile(platform::FromUtf8(url), WideLocalPath(),
                                                   *cdnSummary, mainDownload);
}

}  // namespace supervise_test
