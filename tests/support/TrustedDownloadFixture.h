// A fixture for tests that download from a local HTTPS download server the
// program trusts: a sandbox (TestEnvironment) with its drive folder, a
// throw-away CA and server certificate under <root>/tls, a started
// DownloadServer, a services file that names the CA ("ca_file") and that
// VORNIK_SERVICES points at, and the program's log lines and report records
// kept for the test.
//
// Header-only on purpose: it needs the local server library, the program's
// core and libcurl, which the shared support library does not link; only
// test binaries that link those include it.
#pragma once
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "DeploymentValues.h"
#include "DownloadServer.h"
#include "SingleUserLog.h"
#include "TestCertificates.h"
#include "support/LogRecorder.h"
#include "support/RecordingWebLog.h"
#include "support/TestEnvironment.h"

namespace testing_support {

class TrustedDownloadTest : public ::testing::Test {
 protected:
  static constexpr char kPath[] = "/files/lumaclear_setup.exe";

  void SetUp() override {
    static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    ASSERT_TRUE(curlReady);
    std::filesystem::create_directories(env_.Drive());
    ASSERT_TRUE(localserver::MakeTestCertificates(env_.Root() + "/tls", &certificates_));
    PointServices("");
    CSingleUserLog::GetInstance()->SetReportObjForTesting(&report_);
    CSingleUserLog::GetInstance()->ResetForTesting();
    server_ = std::make_unique<localserver::DownloadServer>(certificates_.server);
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    if (server_) server_->Stop();
    CSingleUserLog::GetInstance()->SetReportObjForTesting(nullptr);
    CSingleUserLog::GetInstance()->ResetForTesting();
    deployment::ReloadForTesting();
  }

  // Writes the services file: lines ("key=value\n" each) and the CA file
  // line; points VORNIK_SERVICES at it and makes the program read it again.
  void PointServices(const std::string& lines) {
    const std::string services = env_.Root() + "/services.txt";
    WriteFile(services, lines + "ca_file=" + certificates_.caCertificatePem + "\n");
    env_.SetEnv("VORNIK_SERVICES", services);
    deployment::ReloadForTesting();
  }

  std::string LocalPath() const { return env_.Drive() + "/lumaclear_setup.exe"; }
  // The bytes of the local file.
  std::string LocalBytes() const { return ReadFile(LocalPath()); }
  // Serves bytes under path and returns its address. The engine remembers
  // lengths by address for the whole run: new content, new path.
  std::string Serve(const std::string& bytes, const std::string& path = kPath) {
    server_->AddFile(path, localserver::Content::Text(bytes));
    return server_->Url(path);
  }
  // Cuts the next downloads into sliceNum slices.
  static void SetSliceCount(int32_t sliceNum) {
    CSingleUserLog::GetInstance()->SetDownloadSettings(0, sliceNum, 0, 0);
  }

  TestEnvironment env_;
  localserver::TestCertificates certificates_;
  std::unique_ptr<localserver::DownloadServer> server_;
  RecordingWebLog report_;
  LogRecorder log_;
};

}  // namespace testing_support
