// One installation attempt stopped at each of its phases, as the window's
// close handler stops it: before the installer nothing is installed and the
// attempt ends at once; a running installer is waited for, and then nothing
// is started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "Common/FlowMessages.h"
#include "FlowTestSupport.h"

namespace flow_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kConfigurationPath[] = "/queryDownloaderV2";
// Far above what a prompt stop takes (the transfers notice within a second),
// far below the waits a stop replaces (a configuration request's 5 s, a
// slice's 20 s, the stall limit, the wait for the bar's end, which has none).
constexpr auto kPrompt = std::chrono::seconds(4);

std::string Installer() {
  return std::string(VORNIK_PRODUCT_INSTALLER_DIR) + "/vornik-product-installer-large";
}

class CancelTest : public FlowTest {
 protected:
  void StartFlow() {
    flow_ = std::async(std::launch::async, [this] { RunFlow(); });
  }

  // Stops the attempt as the close handler does; true when the flow then
  // ended within limit.
  bool StopAndExpectEndWithin(std::chrono::milliseconds limit) {
    window_->RequestStop("the test closes the window");
    const Clock::time_point stopped = Clock::now();
    const bool ended = flow_.wait_for(limit) == std::future_status::ready;
    stopMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count();
    return ended;
  }

  bool MessagesShow(uint32_t message) const {
    for (uint32_t seen : messages_.Numbers())
      if (seen == message) return true;
    return false;
  }

  void ExpectNothingStarted() {
    EXPECT_FALSE(window_->ProductStarted());
    EXPECT_FALSE(log_.HasPrefix(" Start the installed product"));
    EXPECT_FALSE(MessagesShow(WM_INSTALL_FINISHED));
  }

  void TearDown() override {
    if (flow_.valid()) {
      window_->RequestStop("the test ends");
      flow_.wait();
    }
    FlowTest::TearDown();
  }

  std::future<void> flow_;
  int64_t stopMs_ = 0;
};

TEST_F(CancelTest, DuringTheConfigurationFetchNothingIsDownloaded) {
  ServeInstaller(Installer());
  // The update server sends its head and then holds the reply back.
  localserver::Rule slow =
      localserver::Rule::For("GET", kConfigurationPath, localserver::Fault::StallAfter(0));
  slow.times = -1;
  server_->AddRule(slow);
  StartFlow();
  ASSERT_TRUE(testing_support::WaitUntil([this] { return !server_->Exchanges().empty(); }));

  ASSERT_TRUE(StopAndExpectEndWithin(kPrompt)) << "still running";
  EXPECT_TRUE(log_.HasPrefix(" Installation stopped while the download configuration was fetched"));
  EXPECT_EQ(server_->ConfigurationQueries().size(), 1u);  // the mainland host is not asked
  for (const localserver::Exchange& exchange : server_->Exchanges())
    EXPECT_NE(exchange.request.Path(), kInstallerPath);
  EXPECT_TRUE(messages_.Messages().empty());
  EXPECT_TRUE(report_.Labels("Other", "FlowError").empty());
}

// At about a third of the download: no failure is reported, the task file
// stays, and the next start (a new window) resumes from it and installs.
TEST_F(CancelTest, DuringTheDownloadTheTaskFileStaysAndTheNextStartResumes) {
  ServeInstaller(Installer());
  server_->SetRateLimit(160 * 1024);  // four slices side by side: about two seconds
  std::atomic<int64_t> downloadedAtStop{0};
  onProgress_ = [&](int64_t downloaded, int64_t total) {
    if (total > 0 && downloaded * 3 >= total && downloadedAtStop.load() == 0) {
      downloadedAtStop = downloaded;
      window_->RequestStop("the test closes the window at a third");
    }
  };
  StartFlow();
  ASSERT_EQ(flow_.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  flow_.get();
  ASSERT_GT(downloadedAtStop.load(), 0);

  EXPECT_TRUE(log_.HasPrefix(" Installation stopped during the download"));
  EXPECT_TRUE(messages_.Messages().empty());  // no failure dialog
  EXPECT_TRUE(report_.Labels("Other", "FlowError").empty());
  EXPECT_TRUE(report_.Labels("Other", "DownErrorCode").empty());
  EXPECT_FALSE(fs::exists(InstallFolder()));
  ASSERT_TRUE(fs::exists(PackagePath() + L".xml"));

  // The next start.
  onProgress_ = nullptr;
  ASSERT_TRUE(server_->WaitForExchanges(server_->Exchanges().size(), 5000));
  server_->ClearExchanges();
  server_->SetRateLimit(0);
  MakeWindow();
  RunFlow();
  ExpectInstalledAndLaunched();
  const int64_t total = static_cast<int64_t>(fs::file_size(Installer()));
  const int64_t slice = total / 4;
  // What was missing at the stop, and at most the slice each of the four
  // workers was in the middle of.
  EXPECT_LE(server_->BodyBytesServed(), total - downloadedAtStop.load() + 4 * slice);
  EXPECT_LT(server_->BodyBytesServed(), total);
}

TEST_F(CancelTest, WhileTheInstallerRunsItIsWaitedForAndNothingIsStarted) {
  ServeInstaller(Installer());
  env_.SetEnv("VORNIK_PRODUCT_INSTALL_MS", "1500");
  window_->SetInstallerWaitPassMsForTesting(50);  // the time limit far beyond the installer
  StartFlow();
  ASSERT_TRUE(testing_support::WaitUntil([this] { return MessagesShow(WM_INSTALL_STARTED); }));

  // The installer is never cut off: the flow ends with it.
  ASSERT_TRUE(StopAndExpectEndWithin(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::exists(InstallFolder() + "/LumaclearApp.exe"));
  EXPECT_TRUE(log_.HasPrefix(" The product installer ended after the installation was cancelled"));
  ExpectNothingStarted();
  EXPECT_EQ(messages_.Numbers(), (std::vector<uint32_t>{WM_VERIFY_STARTED, WM_INSTALL_STARTED}));
  EXPECT_FALSE(fs::exists(PackagePath()));  // the download is no longer needed
  EXPECT_TRUE(report_.Labels("Other", "FlowError").empty());
}

// The bar's end never comes once the window has closed (its timers are
// gone); the stop ends that wait.
TEST_F(CancelTest, TheWaitForTheBarsEndEndsWithTheStop) {
  ServeInstaller(Installer());
  window_->SetProgressValue(0);
  StartFlow();
  ASSERT_TRUE(testing_support::WaitUntil(
      [this] { return log_.Contains(" install Finished, progress: 0"); }));

  ASSERT_TRUE(StopAndExpectEndWithin(kPrompt));
  EXPECT_TRUE(fs::exists(InstallFolder() + "/LumaclearApp.exe"));
  ExpectNothingStarted();
}

}  // namespace
}  // namespace flow_test
