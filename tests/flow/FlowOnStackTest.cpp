// One installation attempt against the local services stack as the demo runs
// it: tools/demo-services start, the program reading the stack's services
// file and trusting its CA, and the real report SDK posting to its collectors.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DeploymentValues.h"
#include "FlowTestSupport.h"
#include "SingleUserLog.h"
#include "reportsdk/CNetworkCommunicate.h"
#include "reportsdk/IWebLog.h"
#include "support/DemoStack.h"

namespace flow_test {
namespace {

class FlowOnStackTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    if (HasFatalFailure()) return;
    stack_ = std::make_unique<testing_support::DemoStack>(env_, env_.Root() + "/stack");
    const testing_support::ScriptRun started =
        stack_->Start({"--installer", std::string(VORNIK_PRODUCT_INSTALLER_DIR) +
                                          "/vornik-product-installer-large"});
    ASSERT_EQ(started.exitCode, 0) << started.output;
    const std::string services = testing_support::ServicesFileFrom(started.output);
    ASSERT_EQ(services, stack_->ServicesFile()) << started.output;
    env_.SetEnv("VORNIK_SERVICES", services);
    deployment::ReloadForTesting();
    // The real SDK instead of the fixture's recorder: the events go to the
    // stack's collector.
    CSingleUserLog* log = CSingleUserLog::GetInstance();
    log->SetReportObjForTesting(GetReportObj());
    log->Init(127, 61, "2.0.0.1", "Vornik Lumaclear", "", false, 0);
    MakeWindow();
  }

  void TearDown() override {
    FlowTest::TearDown();
    reportsdk::CNetworkCommunicate::StopInstanceIfRunning(3000);
    stack_.reset();
  }

  // The actions of the "Download" events the collector received, in order.
  std::vector<std::string> DownloadActionsAtTheCollector() const {
    std::vector<std::string> actions;
    std::istringstream lines(stack_->Log());
    std::string line;
    const std::string category = "&ep.mv_category=Download&ep.mv_action=";
    while (std::getline(lines, line)) {
      const size_t at = line.find(category);
      if (line.find("/g/collect?") == std::string::npos || at == std::string::npos) continue;
      const size_t from = at + category.size();
      actions.push_back(line.substr(from, line.find('&', from) - from));
    }
    return actions;
  }

  std::unique_ptr<testing_support::DemoStack> stack_;
};

TEST_F(FlowOnStackTest, InstallsAndLaunchesTheServedProductAndReportsToTheCollector) {
  RunFlow();
  ExpectInstalledAndLaunched();

  // The stack answered the configuration request and served the download.
  EXPECT_TRUE(stack_->LogShows("update GET /queryDownloaderV2?")) << stack_->Log();
  EXPECT_TRUE(stack_->LogShows("download GET /release/lumaclear_setup.exe")) << stack_->Log();
  // Every step's event reached the collector, in the order of the steps.
  const std::vector<std::string> expected = {
      "3.Downloading...", "Md5CheckStart",  "Md5CheckFinsh",   "4.DownFinsh",
      "5.ProgramInstall", "6.ProgramFinsh", "7.ProgramLaunch", "9.StartWindow"};
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    return DownloadActionsAtTheCollector().size() >= expected.size();
  })) << stack_->Log();
  EXPECT_EQ(DownloadActionsAtTheCollector(), expected) << stack_->Log();
}

}  // namespace
}  // namespace flow_test
