// Shared pieces of the engine tests: a log recorder, a report SDK stand-in
// that keeps the GA4 events, pseudo-random file bytes, and a fixture with a
// sandbox, an HTTPS download server trusted through a local CA, and a small
// supervisor that runs a CDownloader the way the engine's caller does.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CDownloader.h"
#include "reportsdk/IWebLog.h"
#include "support/LogRecorder.h"
#include "support/Noise.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "support/TrustedDownloadFixture.h"

namespace engine_test {

using LogRecorder = testing_support::LogRecorder;
using RecordingWebLog = testing_support::RecordingWebLog;
using testing_support::Noise;

// How a supervised run ended.
enum class RunEnd {
  kDriverFinished,  // the driver found every slice done and stopped itself
  kStalled,         // no byte arrived within the stall limit; the driver was told to stop
};

class EngineTest : public testing_support::TrustedDownloadTest {
 protected:
  std::string TaskFilePath() const { return LocalPath() + ".xml"; }
  // A downloader of url into LocalPath() with short test waits.
  std::unique_ptr<CDownloader> Downloader(const std::string& url, int threads = 4) const;
  // Runs a prepared downloader: sets it running and watches its progress
  // record until the driver stops by itself, or until no byte arrived for
  // stallMs (then tells it to stop). Waits for the driver either way.
  RunEnd Supervise(CDownloader* downloader, int stallMs = 3000) const;
};

}  // namespace engine_test
