/*
 * Sets up a fixture with four local HTTPS servers behind a throw-away CA. SetUp makes a program
 * folder under the test root and points the module path at a setup file there, so that
 * WriteSwitchFile can put mv_downloader.cfg beside it. It then starts the alert, update,
 * update-test and log-upload servers, writes their base URLs and the CA file into a services file
 * named by VORNIK_SERVICES, and reloads the deployment values. TearDown stops what started, resets
 * the module path and reloads again. ParseForm puts a stricter framing check in front of the
 * shared multipart parser.
 */
#include "ReportsFixture.h"

#include <filesystem>

#include "DeploymentValues.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

namespace reportstest {

void ReportsTest::SetUp() {
  std::filesystem::create_directories(env_.Root() + "/program");
  platform::SetModuleFilePathForTesting(
      platform::FromUtf8(env_.Root() + "/program/vornik-lumaclear-setup"));
  ASSERT_TRUE(localserver::MakeTestCertificates(env_.Root() + "/tls", &certificates_));
  // Pointers to the four unique_ptr members let one loop create and start each server.
  for (auto* server : {&alert_, &update_, &updateTest_, &logUpload_}) {
    *server = std::make_unique<localserver::LocalHttpServer>(certificates_.server);
    // A failed ASSERT ends SetUp early and can leave later servers null; Servers() skips null
    // entries, so TearDown stops only those that exist.
    ASSERT_TRUE((*server)->Start());
  }
  const std::string services = env_.Root() + "/reports-services.conf";
  testing_support::WriteFile(
      services, "alert=" + alert_->BaseUrl() + "\nupdate=" + update_->BaseUrl() + "\nupdate_test=" +
                    updateTest_->BaseUrl() + "\nlog_upload=" + logUpload_->BaseUrl() +
                    "\nca_file=" + certificates_.caCertificatePem + "\n");
  env_.SetEnv("VORNIK_SERVICES", services);
  // Reloaded after VORNIK_SERVICES is set, so the deployment values are read from this fixture's
  // file.
  deployment::ReloadForTesting();
}

void ReportsTest::TearDown() {
  for (localserver::LocalHttpServer* server : Servers()) server->Stop();
  platform::SetModuleFilePathForTesting(L"");
  deployment::ReloadForTesting();
}

void ReportsTest::WriteSwitchFile(const std::string& text) {
  testing_support::WriteFile(env_.Root() + "/program/mv_downloader.cfg", text);
}

std::vector<localserver::LocalHttpServer*> ReportsTest::Servers() {
  std::vector<localserver::LocalHttpServer*> servers;
  for (auto* server : {&alert_, &update_, &updateTest_, &logUpload_}) {
    if (*server) servers.push_back(server->get());
  }
  return servers;
}

bool ParseForm(const std::string& contentType, const std::string& body,
               std::vector<FormPart>* parts) {
  // The shared parser passes over a preamble and an epilogue, as a service
  // must; the program's own form has to start and end on a delimiter.
  const std::string delimiter = "--" + demoservices::BoundaryOf(contentType);
  const std::string closing = "\r\n" + delimiter + "--\r\n";
  // With boundary "xyz", the body must begin "--xyz\r\n" and end "\r\n--xyz--\r\n". The size test
  // runs before compare, because a body shorter than the closing delimiter would otherwise give
  // compare a start past the end, which throws std::out_of_range.
  if (body.rfind(delimiter + "\r\n", 0) != 0 || body.size() < closing.size() ||
      body.compare(body.size() - closing.size(), closing.size(), closing) != 0) {
    return false;
  }
  return demoservices::ParseMultipartForm(contentType, body, parts);
}

}  // namespace reportstest
