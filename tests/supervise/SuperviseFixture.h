// Shared pieces of the supervision tests: a sandbox with an HTTPS download
// server trusted through a local CA, recorders for log lines, report records
// and window progress, and pseudo-random file bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DownLoadImpl.h"
#include "IDownloadProgress.h"
#include "reportsdk/IWebLog.h"
#include "support/LogRecorder.h"
#include "support/Noise.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "support/TrustedDownloadFixture.h"

namespace supervise_test {

using LogRecorder = testing_support::LogRecorder;
using RecordingWebLog = testing_support::RecordingWebLog;

// The window's side of the progress interface: registered while it lives.
// onReport runs on the supervising thread for every report.
class ProgressRecorder : public IDownloadProgress {
 public:
  explicit ProgressRecorder(
      std::function<void(int64_t downloaded, int64_t total)> onReport = nullptr);
  ~ProgressRecorder() override;
  void UpdateDownloadProgress(int64_t downloaded, int64_t total) override;
  std::vector<std::pair<int64_t, int64_t>> Reports() const;

 private:
  std::function<void(int64_t downloaded, int64_t total)> onReport_;
  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> reports_;
};

using testing_support::Noise;

class SuperviseTest : public testing_support::TrustedDownloadTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring WideLocalPath() const;
  // Short waits for tests: a 10 s stall limit unless a test sets its own.
  static SupervisionSettings TestSettings();
  // SuperDownloadFile of url into LocalPath().
  int Download(const std::string& url, bool mainDownload, std::string* cdnSummary,
               const SupervisionSettings& settings = TestSettings()) const;
};

}  // namespace supervise_test
