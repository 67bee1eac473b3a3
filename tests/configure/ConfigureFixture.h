// Shared pieces of the download configuration tests: the funnel actions a
// recorded report received, the shipped product configuration as a control
// tree, and a fixture that sandboxes the machine (APPDATA, program folder for
// the switch file, a Windows 10 machine) and gives each test a fresh event
// logger whose reports are recorded.
#pragma once
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CConfigure.h"
#include "LocalHttpServer.h"
#include "TestCertificates.h"
#include "support/LogRecorder.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"
#include "uitoolkit/Control.h"

namespace configure_test {

using LogRecorder = testing_support::LogRecorder;

using RecordingWebLog = testing_support::RecordingWebLog;
// One GA4 event as the logger formats it.
using Ga4Event = testing_support::RecordedEvent;

// The "actions" object of every funnel record report received, in order.
std::vector<Json::Value> FunnelActions(const RecordingWebLog& report);

// The lines of a record's printContent, as it must write them.
std::vector<std::string> ExpectedContentLines(const char* sourceLine,
                                              const std::vector<std::string>& values);

class ConfigureTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The shipped "configure/configure.xml" as the window's tree holds it.
  ui::Control* ProductTree() { return productTree_.get(); }
  void SetLabel(const std::wstring& key, const std::wstring& text);
  // Switches the TestEnv test switch on beside the program.
  void SetTestEnv();
  // Points the update server's three hosts (and, when not empty, the CA file)
  // at the given base URLs.
  void PointServices(const std::string& international, const std::string& mainland,
                     const std::string& test, const std::string& caFile);
  // A record made as the main window makes it: the shipped ids, then the
  // unmarked embedded load.
  std::unique_ptr<CConfigure> MakeRecord();
  // A record whose fetches answer result and body, recording the URLs asked.
  std::unique_ptr<CConfigure> MakeRecordAnswering(int result, const std::string& body);
  std::vector<std::string> FetchedUrls() const;

  testing_support::TestEnvironment env_;
  RecordingWebLog report_;
  LogRecorder log_;

 private:
  std::unique_ptr<ui::Control> productTree_;
  mutable std::mutex fetchedMutex_;
  std::vector<std::string> fetched_;
};

// The update server's three hosts as local HTTPS servers with a test CA, the
// deployment values pointing at them. Each answers 200 with an empty body
// until a test sets its handler.
class UpdateServerTest : public ConfigureTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A handler answering every "/queryDownloaderV2" request with body (and
  // anything else with 404).
  static localserver::Handler Answering(const std::string& body);
  std::string HostOf(const localserver::LocalHttpServer& server) const;

  localserver::TestCertificates certificates_;
  std::unique_ptr<localserver::LocalHttpServer> international_;
  std::unique_ptr<localserver::LocalHttpServer> mainland_;
  std::unique_ptr<localserver::LocalHttpServer> test_;
};

}  // namespace configure_test
